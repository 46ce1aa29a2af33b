"""Builds the extension module morvel._morvel with CMake (the project's own
build: the module target alone, no tool, tests or benchmarks) for the
interpreter that runs this build. The metadata is in pyproject.toml; only the
version, kept in include/libmorvel.h, and the CMake step are here."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def header_version():
    header = (ROOT / "include" / "libmorvel.h").read_text()
    parts = [re.search(rf"#define MORVEL_VERSION_{p} (\d+)", header) for p in ("MAJOR", "MINOR", "PATCH")]
    if not all(parts):
        sys.exit("include/libmorvel.h does not define MORVEL_VERSION_MAJOR, _MINOR and _PATCH")
    return ".".join(p.group(1) for p in parts)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        cmake = shutil.which("cmake")
        if cmake is None:
            sys.exit("building morvel needs CMake 3.25 or later (Debian: apt-get install cmake)")
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = [
            cmake, "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DMORVEL_BUILD_TESTS=OFF",
            "-DMORVEL_BUILD_PROGRAMS=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        if shutil.which("ninja") and not (build / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        try:
            # pybind11 from PyPI (an isolated build) carries its CMake package.
            import pybind11

            if pathlib.Path(pybind11.get_cmake_dir()).is_dir():
                configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass
        subprocess.run(configure, check=True)
        jobs = [] if "CMAKE_BUILD_PARALLEL_LEVEL" in os.environ else ["-j", str(os.cpu_count() or 1)]
        subprocess.run([cmake, "--build", str(build), "--target", "morvel_python", *jobs], check=True)
        built = next((build / "python" / "morvel").glob("_morvel*" + pathlib.Path(self.get_ext_filename("x")).suffix))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=header_version(),
    ext_modules=[Extension("morvel._morvel", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
