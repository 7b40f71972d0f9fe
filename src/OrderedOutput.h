// The order in which the parts of a job, made by several threads, hand over their output.
#ifndef STRMINE_ORDEREDOUTPUT_H
#define STRMINE_ORDEREDOUTPUT_H

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>

// Parts 0, 1, 2, ... take turns: part p holds the turn once every part before it is done, and
// only the holder writes. A part that is done before its turn may be parked with the size of
// what it keeps, up to a limit on all parked bytes; the holder then finishes it in its place.
// Parts must be started in increasing order (as parallel_for hands them out), so the holder
// is always running and a part waiting for its turn always gets it.
class OrderedOutput {
 public:
  static const size_t kNone = ~static_cast<size_t>(0);

  explicit OrderedOutput(size_t park_limit) : park_limit_(park_limit) {}
  OrderedOutput(const OrderedOutput&) = delete;
  OrderedOutput& operator=(const OrderedOutput&) = delete;

  bool has_turn(size_t part);
  // Blocks until part holds the turn: true then, false when the job has been abandoned.
  bool wait_turn(size_t part);
  // For a part that is done: parks it and returns true, or returns false once it holds the
  // turn (waiting for that while the parked bytes are over the limit). Also true when the job
  // has been abandoned.
  bool park(size_t part, size_t bytes);
  // Ends the turn of part. Returns the next part when it is parked: the caller then holds that
  // part's turn and must finish it and pass its turn on too. Otherwise kNone.
  size_t pass_turn(size_t part);
  // Gives the job up (a part has failed): waits end at once, nothing more is parked.
  void abandon();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  size_t turn_ = 0;
  bool abandoned_ = false;
  const size_t park_limit_;
  size_t parked_bytes_ = 0;
  std::map<size_t, size_t> parked_;  // part -> bytes
};

#endif
