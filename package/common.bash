# What package/run makes and package/check checks, named in one place. Sourced by both from the
# top of the clone.

# The version is the one in project() of CMakeLists.txt.
version=$(sed -n 's/^project(reportsafe VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
packages=$PWD/build/packages
# The Linux build of this machine's own architecture, and the cross builds.
native=$(dpkg --print-architecture)
deb=reportsafe_${version}_$native.deb
tgz=reportsafe-$version-linux-$native.tar.gz
arm64_deb=reportsafe_${version}_arm64.deb
arm64_tgz=reportsafe-$version-linux-arm64.tar.gz
win32_zip=reportsafe-$version-win32.zip
win64_zip=reportsafe-$version-win64.zip
web_zip=reportsafe-$version-web.zip
all_packages=("$deb" "$tgz" "$arm64_deb" "$arm64_tgz" "$win32_zip" "$win64_zip" "$web_zip")

# The builds that make packages, by their package presets: the package that each makes, and
# the compiler without which it cannot (the native builds' is always there; the web's is
# emscripten's). The Debian packages
# come from builds of their own, linked to the system's shared C++ runtime as Debian links its
# packages; the .tar.gz from builds that link the runtime in, so that they need of a Linux system
# its C library alone.
builds=(debian linux windows windows64 arm64-debian arm64 web)
declare -A packages_of=(
  [debian]=$deb [linux]=$tgz [windows]=$win32_zip [windows64]=$win64_zip
  [arm64-debian]=$arm64_deb [arm64]=$arm64_tgz [web]=$web_zip
)
declare -A compiler_of=(
  [windows]=i686-w64-mingw32-g++-posix [windows64]=x86_64-w64-mingw32-g++-posix
  [arm64-debian]=aarch64-linux-gnu-g++ [arm64]=aarch64-linux-gnu-g++ [web]=em++
)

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
