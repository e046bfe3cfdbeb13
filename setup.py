"""The Python module numopt from this checkout:

    python3 -m pip install --no-build-isolation .

builds the CMake target numopt_python of this tree (cmake, ninja, g++,
python3-dev and pybind11-dev from Debian; nothing is downloaded) and
installs the one extension module it makes."""

import glob
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

here = os.path.dirname(os.path.abspath(__file__))


def version():
    with open(os.path.join(here, "CMakeLists.txt")) as f:
        return re.search(r"project\(numopt VERSION ([0-9.]+)", f.read()).group(1)


class cmake_build(build_ext):
    def build_extension(self, ext):
        tree = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        subprocess.run(["cmake", "-S", here, "-B", tree, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                        "-DNUMOPT_TESTS=OFF", "-DNUMOPT_PYTHON=ON",
                        # The interpreter that runs pip is the one the module is for.
                        "-DPython3_EXECUTABLE=" + sys.executable], check=True)
        subprocess.run(["cmake", "--build", tree, "--target", "numopt_python"], check=True)
        built = glob.glob(os.path.join(tree, "python", "numopt*.so"))
        if len(built) != 1:
            raise RuntimeError("the CMake build made %d modules numopt*.so, not one" % len(built))
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    name="numopt",
    version=version(),
    description="A direct search and the method of chords in exact 80-bit arithmetic",
    license="MIT",
    python_requires=">=3.9",
    ext_modules=[Extension("numopt", sources=[])],
    cmdclass={"build_ext": cmake_build},
    zip_safe=False,
)
