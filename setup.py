"""Builds the Python module with CMake: the same sources and options as the command line's
build, configured for the interpreter that runs this."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(strmine VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        args = [
            "-DCMAKE_BUILD_TYPE=Release",
            "-DSTRMINE_BUILD_PYTHON=ON",
            "-DSTRMINE_BUILD_TESTS=OFF",
            "-DSTRMINE_BUILD_BENCH=OFF",
            "-DPython_EXECUTABLE=" + sys.executable,
        ]
        try:
            import pybind11

            args.append("-Dpybind11_DIR=" + pybind11.get_cmake_dir())
        except ImportError:
            pass  # CMake looks for pybind11's package itself
        subprocess.check_call(["cmake", "-S", str(ROOT), "-B", str(build), *args])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(os.cpu_count() or 1, 8))
        subprocess.check_call(["cmake", "--build", str(build), "--target", "_strmine", "-j", jobs])
        built = next((build / "python" / "strmine").glob("_strmine*.so"))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    packages=["strmine"],
    package_dir={"": "python"},
    ext_modules=[Extension("strmine._strmine", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
    # Not build/, the CMake build of the README.
    options={"build": {"build_base": "build-pip"}},
)
