#!/usr/bin/env bash
# Compiles the Windows-only host code and the resource script with the mingw-w64 cross tools and
# links them with win32_host_check.cpp into <work dir>/win32_host_check.exe, which
# run_win32_check.sh then runs under Wine.
#   check_win32_build.sh <source dir> <generated .rc> <work dir> <product version>
set -euo pipefail
src=$1 rc=$2 out=$3 version=$4
cxx=x86_64-w64-mingw32-g++
windres=x86_64-w64-mingw32-windres
for tool in "$cxx" "$windres"; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (package g++-mingw-w64-x86-64); the Windows code is not checked"
        exit 77
    fi
done
rm -rf "$out" && mkdir -p "$out"
flags=(-std=c++20 -Wall -Wextra -Wpedantic -Woverloaded-virtual -Werror -I "$src/host")
objects=()
for file in "$src"/host/win32/*.cpp "$src/host/host_platform.cpp" "$src/host/utf8_conversion.cpp"; do
    object="$out/$(basename "${file%.cpp}").o"
    "$cxx" "${flags[@]}" -c "$file" -o "$object"
    objects+=("$object")
done
"$windres" --input-format=rc --output-format=coff -i "$rc" -o "$out/resources.o"
# A GUI program like vellora_opac.exe, so that it meets the same console rules.
"$cxx" "${flags[@]}" -mwindows "$src/tests/host/win32_host_check.cpp" "${objects[@]}" "$out/resources.o" \
    -o "$out/win32_host_check.exe" -ldwmapi -lole32 -lshell32 -ladvapi32 -lversion -static
# The version block carries the product version as text.
if ! strings -el "$out/win32_host_check.exe" | grep -qx "$version"; then
    echo "FAIL: the version resource does not carry $version"
    exit 1
fi
for text in "Vellora OPAC" "vellora_opac.exe"; do
    strings -el "$out/win32_host_check.exe" | grep -qx "$text" || { echo "FAIL: no \"$text\" in the version resource"; exit 1; }
done
echo "Windows host code and resources build with mingw-w64 (product version $version)"
