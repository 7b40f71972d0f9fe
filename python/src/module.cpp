// The Python module's native part: a run in a thread of its own, its results read as they
// come, as tuples or as numpy arrays in batches.
#include <errno.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LineQueue.h"
#include "MiningRequest.h"
#include "OutputRecord.h"

namespace py = pybind11;

namespace {

// How long the reader waits for output before it looks for a signal (Ctrl-C).
const std::chrono::milliseconds kSignalCheck(100);

// A message of the run as a Python string (paths in it need not be UTF-8).
py::str message_text(const std::string& s) {
  return py::reinterpret_steal<py::str>(
      PyUnicode_DecodeFSDefaultAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}

[[noreturn]] void raise_error(PyObject* type, const std::string& message) {
  PyErr_SetObject(type, message_text(message).ptr());
  throw py::error_already_set();
}

// An OSError of the subclass that its errno selects, whose text is the message alone.
[[noreturn]] void raise_os_error(const std::string& message, int err) {
  PyObject* type = PyExc_OSError;
  if (err == ENOENT) type = PyExc_FileNotFoundError;
  if (err == EACCES || err == EPERM) type = PyExc_PermissionError;
  if (err == EISDIR) type = PyExc_IsADirectoryError;
  py::object e = py::reinterpret_borrow<py::object>(type)(message_text(message));
  // errno alone: with strerror set too, str() would become "[Errno N] reason".
  if (err != 0) e.attr("errno") = err;
  PyErr_SetObject(type, e.ptr());
  throw py::error_already_set();
}

bool interpreter_finalizing() {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsFinalizing() != 0;
#else
  return _Py_IsFinalizing() != 0;
#endif
}

py::object new_ref(PyObject* o) {
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(o);
}

class Results {
 public:
  Results(MiningRequest req, std::vector<py::str> sample_names, size_t queue_bytes,
          size_t chunk_bytes)
      : req_(std::move(req)),
        databases_(req_.databases.size()),
        names_(std::move(sample_names)),
        queue_(queue_bytes, chunk_bytes) {
    const std::string why = check_request(req_);
    if (!why.empty()) raise_error(PyExc_ValueError, why);
    form_.databases = databases_;
    form_.samples = req_.sample_counts;
    form_.sample_total = names_.size();
    form_.compact = compact_lines(req_);
    worker_ = std::thread([this] {
      outcome_ = run_request(req_, queue_);
      queue_.close();
    });
  }

  ~Results() {
    queue_.cancel();
    if (worker_.joinable()) {
      if (interpreter_finalizing()) {
        worker_.join();
      } else {
        py::gil_scoped_release nogil;
        worker_.join();
      }
    }
  }

  Results(const Results&) = delete;
  Results& operator=(const Results&) = delete;

  // The next result: (string, frequencies) or (string, frequencies, sample counts).
  py::object next() {
    Reading reading(this);
    if (!next_record()) throw py::stop_iteration();
    return result_tuple();
  }

  // Up to n results as (strings, frequencies as a k x databases array) or with the sample
  // counts as a third element; None after the last.
  py::object next_batch(size_t n) {
    if (n == 0) raise_error(PyExc_ValueError, "the batch size must be at least 1");
    Reading reading(this);
    py::list strings, samples;
    std::vector<int64_t> freqs;
    size_t k = 0;
    while (k < n && next_record()) {
      strings.append(
          new_ref(PyBytes_FromStringAndSize(rec_.string, static_cast<Py_ssize_t>(length_))));
      freqs.insert(freqs.end(), rec_.frequencies.begin(), rec_.frequencies.end());
      if (req_.sample_counts) samples.append(sample_tuple());
      ++k;
    }
    if (k == 0) return py::none();
    py::array_t<int64_t> a({static_cast<py::ssize_t>(k), static_cast<py::ssize_t>(databases_)});
    if (!freqs.empty()) memcpy(a.mutable_data(), freqs.data(), freqs.size() * sizeof(int64_t));
    if (req_.sample_counts) return py::make_tuple(strings, a, samples);
    return py::make_tuple(strings, a);
  }

  // Stops the run (when it still runs) and waits for its thread. Later reads find the end.
  // While another thread reads, that reader finds the end and waits for the run's thread.
  void close() {
    if (reading_) {
      queue_.cancel();
    } else {
      stop();
    }
  }

  bool running() const { return worker_.joinable(); }
  size_t peak_queued_bytes() const { return queue_.peak_bytes(); }

 private:
  // Marks the results as being read, by one thread at a time: a reader releases the
  // interpreter lock while it waits, and another thread could then come in.
  class Reading {
   public:
    explicit Reading(Results* r) : r_(r) {
      if (r_->reading_) raise_error(PyExc_RuntimeError, "the results are being read already");
      r_->reading_ = true;
    }
    ~Reading() { r_->reading_ = false; }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    Results* r_;
  };

  // Moves to the next result: the next prefix of a compact line, or the next output line read
  // into rec_. False at the end of the output, after the run's error, if any, has been raised.
  bool next_record() {
    if (length_ < rec_.length) {
      ++length_;
      return true;
    }
    for (;;) {
      if (pos_ < buf_.size()) {
        const char* b = buf_.data() + pos_;
        const char* nl = static_cast<const char*>(memchr(b, '\n', buf_.size() - pos_));
        if (nl) {
          pos_ = static_cast<size_t>(nl + 1 - buf_.data());
          if (!parse_output_record(b, nl, form_, &rec_)) {
            const std::string line(b, nl);
            stop();
            raise_error(PyExc_RuntimeError, "strmine: unexpected output line: " + line);
          }
          length_ = rec_.shortest;
          return true;
        }
      }
      if (ended_) {
        // A run that failed fails again when read again, rather than look like an empty answer.
        raise_outcome();
        return false;
      }
      std::string chunk;
      LineQueue::Take t;
      {
        py::gil_scoped_release nogil;
        t = queue_.take(&chunk, kSignalCheck);
      }
      if (t == LineQueue::Take::Chunk) {
        if (pos_ < buf_.size()) {
          buf_.erase(0, pos_);
          buf_ += chunk;
        } else {
          buf_ = std::move(chunk);
        }
        pos_ = 0;
      } else if (t == LineQueue::Take::End) {
        join();
        ended_ = true;
        const bool partial = pos_ < buf_.size();
        buf_.clear();
        pos_ = 0;
        raise_outcome();
        if (partial && !queue_.cancelled()) {
          raise_error(PyExc_RuntimeError, "strmine: the output ends within a line");
        }
        return false;
      } else if (PyErr_CheckSignals() != 0) {
        stop();
        throw py::error_already_set();
      }
    }
  }

  void join() {
    if (!worker_.joinable()) return;
    py::gil_scoped_release nogil;
    worker_.join();
  }

  void stop() {
    queue_.cancel();
    join();
    ended_ = true;
    rec_.length = length_ = 0;
    buf_.clear();
    pos_ = 0;
  }

  void raise_outcome() {
    const MiningOutcome& o = outcome_;
    switch (o.kind) {
      case MiningOutcome::Kind::Ok:
      case MiningOutcome::Kind::Cancelled:
        return;
      case MiningOutcome::Kind::BadArgument:
        raise_error(PyExc_ValueError, o.message);
      case MiningOutcome::Kind::File:
        raise_os_error(o.message, o.error_number);
      case MiningOutcome::Kind::Memory:
        raise_error(PyExc_MemoryError, o.message);
      case MiningOutcome::Kind::Internal:
        raise_error(PyExc_RuntimeError, o.message);
    }
  }

  py::object sample_tuple() {
    py::object t = new_ref(PyTuple_New(static_cast<Py_ssize_t>(rec_.samples.size())));
    for (size_t i = 0; i < rec_.samples.size(); ++i) {
      PyObject* count = PyLong_FromLongLong(rec_.samples[i].second);
      if (!count) throw py::error_already_set();
      PyObject* pair = PyTuple_Pack(2, names_[rec_.samples[i].first].ptr(), count);
      Py_DECREF(count);
      if (!pair) throw py::error_already_set();
      PyTuple_SET_ITEM(t.ptr(), static_cast<Py_ssize_t>(i), pair);
    }
    return t;
  }

  py::object result_tuple() {
    const size_t items = req_.sample_counts ? 3 : 2;
    py::object t = new_ref(PyTuple_New(static_cast<Py_ssize_t>(items)));
    PyTuple_SET_ITEM(
        t.ptr(), 0,
        new_ref(PyBytes_FromStringAndSize(rec_.string, static_cast<Py_ssize_t>(length_)))
            .release()
            .ptr());
    py::object f = new_ref(PyTuple_New(static_cast<Py_ssize_t>(databases_)));
    for (size_t d = 0; d < databases_; ++d) {
      PyTuple_SET_ITEM(f.ptr(), static_cast<Py_ssize_t>(d),
                       new_ref(PyLong_FromLongLong(rec_.frequencies[d])).release().ptr());
    }
    PyTuple_SET_ITEM(t.ptr(), 1, f.release().ptr());
    if (req_.sample_counts) PyTuple_SET_ITEM(t.ptr(), 2, sample_tuple().release().ptr());
    return t;
  }

  MiningRequest req_;
  const size_t databases_;
  std::vector<py::str> names_;
  LineQueue queue_;
  std::thread worker_;
  MiningOutcome outcome_;  // the worker's until it is joined

  std::string buf_;  // output taken from the queue, read up to pos_
  size_t pos_ = 0;
  OutputForm form_;
  OutputRecord rec_;   // the current line (into buf_)
  size_t length_ = 0;  // the current result: the first length_ bytes of rec_'s string
  bool ended_ = false;
  bool reading_ = false;  // a thread is in next() or next_batch()
};

}  // namespace

PYBIND11_MODULE(_strmine, m) {
  m.doc() = "Native part of the strmine module; use strmine.mine().";
  py::class_<Results>(m, "Results", R"doc(
The results of one run, read as they are produced: an iterator of (string, frequencies) tuples,
or (string, frequencies, sample counts) when sample counts were asked for. Use strmine.mine()
to make one.)doc")
      .def(py::init([](std::vector<std::vector<std::string>> databases,
                       std::vector<py::str> sample_names, std::string format,
                       std::vector<std::pair<int64_t, int64_t>> ranges, double support,
                       double growth, double entropy, bool maximal, int64_t min_length,
                       int64_t max_length, bool per_file, int64_t min_count, bool dna,
                       bool both_strands, bool ignore_case, bool sample_counts, int threads,
                       int64_t memory, size_t queue_bytes, size_t chunk_bytes) {
             MiningRequest req;
             req.databases = std::move(databases);
             req.format = std::move(format);
             req.ranges = std::move(ranges);
             req.support = support;
             req.growth = growth;
             req.entropy = entropy;
             req.maximal = maximal;
             req.min_length = min_length;
             req.max_length = max_length;
             req.per_file = per_file;
             req.min_count = min_count;
             req.dna = dna;
             req.both_strands = both_strands;
             req.ignore_case = ignore_case;
             req.sample_counts = sample_counts;
             req.threads = threads;
             req.memory = memory;
             return new Results(std::move(req), std::move(sample_names), queue_bytes, chunk_bytes);
           }),
           py::arg("databases"), py::arg("sample_names"), py::arg("format"), py::arg("ranges"),
           py::arg("support"), py::arg("growth"), py::arg("entropy"), py::arg("maximal"),
           py::arg("min_length"), py::arg("max_length"), py::arg("per_file"), py::arg("min_count"),
           py::arg("dna"), py::arg("both_strands"), py::arg("ignore_case"),
           py::arg("sample_counts"), py::arg("threads"), py::arg("memory"), py::arg("queue_bytes"),
           py::arg("chunk_bytes"))
      .def("__iter__", [](py::object self) { return self; })
      .def("__next__", &Results::next)
      .def("_next_batch", &Results::next_batch, py::arg("size"))
      .def("close", &Results::close,
           "Stops the run if it still runs and waits for its thread; no more results follow.")
      .def_property_readonly("_running", &Results::running)
      .def_property_readonly("_peak_queued_bytes", &Results::peak_queued_bytes);
}
