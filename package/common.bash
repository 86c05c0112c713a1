# What package/run makes and package/check checks, named in one place. Sourced by both from the
# top of the clone.

# The version is the one in project() of CMakeLists.txt.
version=$(sed -n 's/^project(reportsafe VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
architecture=$(dpkg --print-architecture)
packages=$PWD/build/packages
deb=reportsafe_${version}_$architecture.deb
tgz=reportsafe-$version-linux-$architecture.tar.gz
zip=reportsafe-$version-win32.zip
# The compiler of cmake/mingw-i686.cmake, without which there is no .zip.
windows_compiler=i686-w64-mingw32-g++-posix

# The time that the packages carry, in their files and in the dates of the manual pages and the
# changelog: the caller's SOURCE_DATE_EPOCH, else that of the last commit. One commit thus gives
# the same bytes on every run.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if ! SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null); then
    echo "$0: this is no git clone, so set SOURCE_DATE_EPOCH to the time the packages should carry" >&2
    exit 1
  fi
fi
export SOURCE_DATE_EPOCH
