#!/bin/sh
# flowmir as a user installs it: `cmake --install` into a fresh prefix, the co-simulation example
# built against that copy with pkg-config and with find_package and run on the CO2 office, the
# installed programs run from another folder, and the Debian package's contents and
# dependencies checked against the same install rules, its programs run from its unpacked tree.
set -eu
build=$(cd "$1" && pwd) libdir=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/flowmir-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
p=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$p" >"$work/install.log"
for f in bin/flowmir bin/flowmir-sim include/flowmir/flowmir.h include/flowmir/fmi.h include/flowmir/engine.h \
         "$libdir/libflowmir-lib.so" "$libdir/flowmir/flowmir-fmu.so" "$libdir/pkgconfig/flowmir.pc" \
         "$libdir/cmake/flowmir/flowmir-config.cmake" "$libdir/cmake/flowmir/flowmir-config-version.cmake" \
         share/doc/flowmir/README.md share/doc/flowmir/docs/cosim.md share/doc/flowmir/examples/cosim_host.c \
         share/doc/flowmir/examples/co2_office.prj share/doc/flowmir/examples/CMakeLists.txt; do
  [ -e "$p/$f" ] || fail "not installed: $f"
done
# The library carries its SONAME; the development link and the SONAME link point at it.
version=$(sed -n 's/^Version: //p' "$p/$libdir/pkgconfig/flowmir.pc")
major=${version%%.*}
soname=$(readelf -d "$p/$libdir/libflowmir-lib.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libflowmir-lib.so.$major" ] || fail "SONAME is '$soname'"
[ "$(readlink "$p/$libdir/libflowmir-lib.so")" = "$soname" ] || fail "libflowmir-lib.so does not link to $soname"
# Nothing installed points back into the build tree.
grep -rlI "$(cd "$build" && pwd)" "$p" && fail "installed files name the build folder"

expect() {  # the example's output on the CO2 office (as tests/cosim/cexample.sh checks)
  echo "$1" | grep -q "zone 3: Meeting, 45.0 m3, level Ground" || fail "$2: no zone line"
  echo "$1" | grep -Eq "^day 1 18.00 h: path 1  0.03000 kg/s, CO2 ppm: +1154 +1168 +1605 +1201$" || fail "$2: CO2"
}
mkdir "$work/run"
cp "$p/share/doc/flowmir/examples/co2_office.prj" "$work/run/"
cd "$work/run"

# pkg-config, with the prefix found from the .pc file's own place.
cflags=$(PKG_CONFIG_PATH=$p/$libdir/pkgconfig pkg-config --cflags --libs flowmir)
cc -o "$work/host-pc" "$p/share/doc/flowmir/examples/cosim_host.c" $cflags -Wl,-rpath,"$p/$libdir" -lm
expect "$("$work/host-pc" co2_office.prj)" pkg-config

# find_package(flowmir) and flowmir::flowmir, from the installed example's CMakeLists.txt.
cmake -S "$p/share/doc/flowmir/examples" -B "$work/host-cmake" -DCMAKE_PREFIX_PATH="$p" \
  -DCMAKE_C_COMPILER_LAUNCHER= >"$work/cmake.log" || { cat "$work/cmake.log"; fail "find_package"; }
cmake --build "$work/host-cmake" >>"$work/cmake.log" || { cat "$work/cmake.log"; fail "find_package build"; }
rm -f co2_office.sim co2_office.xlog
expect "$("$work/host-cmake/cosim_host" co2_office.prj)" find_package

# The installed programs, from the run folder: the host finds its library through its run path,
# writes an FMU with the installed unit binary, and flowmir-sim reads the results.
uses() {  # the file the dynamic linker gives a program for the engine's library
  realpath "$(ldd "$1" | sed -n "s/.*libflowmir-lib.so.$major => \([^ ]*\).*/\1/p")"
}
[ "$(uses "$p/bin/flowmir")" = "$(realpath "$p/$libdir/libflowmir-lib.so.$version")" ] || fail "host's library"
"$p/bin/flowmir" co2_office >/dev/null 2>&1 || fail "installed flowmir on co2_office"
"$p/bin/flowmir-sim" --table ambient co2_office.sim | grep -q . || fail "installed flowmir-sim"
"$p/bin/flowmir" --fmu office.fmu co2_office >/dev/null 2>&1 || fail "installed flowmir --fmu"
unzip -l office.fmu | grep -q "binaries/linux64/" || fail "the FMU has no binary"

# The Debian package from the same rules: /usr and the files of the install above.
cpack -G DEB -B "$work/deb" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail cpack; }
deb=$(ls "$work"/deb/flowmir_*.deb)
dpkg-deb -I "$deb" >"$work/info"
grep -q "^ Package: flowmir$" "$work/info" || fail "package name"
grep -q "^ Version: $version$" "$work/info" || fail "package version"
depends=$(sed -n 's/^ Depends: //p' "$work/info")
for d in libc6 libstdc++6 libsqlite3-0 libsundials-cvode zlib1g; do
  echo "$depends" | grep -q "$d" || fail "Depends lacks $d: $depends"
done
(cd "$p" && find . ! -type d | sed 's|^\./||' | sort) >"$work/installed"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | sort >"$work/packaged"
# The package's prefix is /usr; an install into a prefix that is not /usr may name the library
# folder differently (lib against lib/ARCH), so the lists are compared with that folder named LIB.
norm() { sed -e "s|^$libdir/|LIB/|" -e 's|^lib/[a-z0-9_]*-linux-gnu[a-z]*/|LIB/|' -e 's|^lib/|LIB/|' "$1" | sort; }
norm "$work/installed" >"$work/a"; norm "$work/packaged" >"$work/b"
diff "$work/a" "$work/b" || fail "the package's files differ from the install's"
# Unpacked anywhere, the package's programs run with nothing from the build tree.
dpkg-deb -x "$deb" "$work/root"
rm -f co2_office.sim co2_office.xlog
"$work/root/usr/bin/flowmir" co2_office >/dev/null 2>&1 || fail "the package's flowmir"
case $(uses "$work/root/usr/bin/flowmir") in "$work/root/usr/"*) ;; *) fail "the package's host does not use its own library";; esac
"$work/root/usr/bin/flowmir-sim" --table ambient co2_office.sim | grep -q . || fail "the package's flowmir-sim"
# On a scratch machine (FLOWMIR_TEST_DPKG=1, as root) the package is installed for real.
if [ "${FLOWMIR_TEST_DPKG:-0}" = 1 ]; then
  dpkg -i "$deb" >/dev/null
  rm -f co2_office.sim co2_office.xlog
  /usr/bin/flowmir co2_office >/dev/null 2>&1 || fail "dpkg-installed flowmir"
  cc -o "$work/host-sys" /usr/share/doc/flowmir/examples/cosim_host.c $(pkg-config --cflags --libs flowmir) -lm
  expect "$("$work/host-sys" co2_office.prj)" "installed package"
fi
echo "install, pkg-config, find_package and .deb: all checked"
