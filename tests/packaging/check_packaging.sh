#!/usr/bin/env bash
# Packaging checks, one mode per ctest test:
#   check_packaging.sh install  CMAKE BUILD_DIR VERSION PYTHON_MODULE
#       cmake --install into a scratch prefix; the binary, the manual page,
#       the public headers, the library and its CMake package are there and
#       nothing else, with the Python module at PYTHON_MODULE (a path in the
#       prefix, or - where it is not built); the installed binary runs.
#   check_packaging.sh deb      CPACK BUILD_DIR VERSION PYTHON_MODULE
#       cpack -G DEB into a scratch folder; the package holds the same under
#       /usr, says it is vorne VERSION, and the binary unpacked from it runs.
#   check_packaging.sh consumer CMAKE BUILD_DIR VERSION CXX GENERATOR MAKE_PROGRAM
#       cmake --install into a scratch prefix; every public header compiles
#       on its own from there; a project outside the tree (consumer/) finds
#       the package, builds with CXX on the library and prints the same
#       report as the installed binary; a later minor version is refused.
#   check_packaging.sh python-module CMAKE BUILD_DIR VERSION PYTHON PYTHON_MODULE
#       cmake --install into a scratch prefix; PYTHON imports the installed
#       module from its folder and designs the example set with it.
#   check_packaging.sh man-page PAGE MESSAGES_HEADER VERSION
#       the page renders without a warning, carries VERSION, and shows every
#       title and text of the messages header.
# Exit status 77 (ctest's skip) when a tool the check needs is missing.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
readonly source_dir
readonly example=$source_dir/examples/cytb_apodemus_sylvaticus_15.fa

readonly SKIPPED=77

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

need_tool() {
    if ! command -v "$1" >/dev/null 2>&1; then
        echo "SKIPPED: $1 is not installed ($2)"
        exit "$SKIPPED"
    fi
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorne-packaging.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The binary with no argument: the usage message, exactly, on standard error,
# nothing on standard output, exit status 2. With --version: "vorne VERSION".
check_binary_runs() {
    local binary=$1 version=$2 status=0
    [[ -x $binary ]] || fail "$binary is missing or not executable"
    "$binary" >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
    [[ $status -eq 2 ]] || fail "$binary with no argument exited $status, not 2"
    [[ ! -s $scratch/out ]] || fail "$binary with no argument wrote to standard output: $(cat "$scratch/out")"
    printf 'VORNE Command Line Unsuitable: Use the following command line format:\n\rVORNE.EXE [input_file] [l_min] [d_max] [output_file]\n' \
        >"$scratch/usage"
    cmp -s "$scratch/err" "$scratch/usage" ||
        fail "$binary with no argument did not print the usage message; it printed: $(cat -A "$scratch/err")"

    status=0
    "$binary" --version >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
    [[ $status -eq 0 ]] || fail "$binary --version exited $status: $(cat "$scratch/err")"
    [[ $(cat "$scratch/out") == "vorne $version" ]] ||
        fail "$binary --version printed '$(cat "$scratch/out")', the project is at version $version"
}

# A gzipped page must be a valid archive holding the page itself.
check_man_page_file() {
    local page=$1
    case $page in
        *.gz)
            gzip -t "$page" || fail "$page is not a valid gzip file"
            # Unpacked first: grep -q leaves at its first match, and gzip
            # writing into the closed pipe would fail the pipeline.
            gzip -dc "$page" >"$scratch/page" || fail "$page does not unpack"
            grep -q '^\.TH VORNE 1 ' "$scratch/page" || fail "$page does not hold the vorne(1) page"
            ;;
        *)
            grep -q '^\.TH VORNE 1 ' "$page" || fail "$page does not hold the vorne(1) page"
            ;;
    esac
}

install_into() {
    local cmake=$1 build=$2 prefix=$3
    "$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
        fail "cmake --install failed: $(cat "$scratch/install.log")"
}

# The files an install holds, relative to the prefix and sorted: the program,
# its page (named by the argument), the public headers of the source tree,
# the library, its CMake package (the targets file of the build's
# configuration) and the Python module where it is built.
expected_files() {
    local page=$1 build=$2 python_module=$3 header configuration
    configuration=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" | tr '[:upper:]' '[:lower:]')
    {
        printf './bin/vorne\n./bin/vorne-check\n./share/man/man1/%s\n' "$page"
        printf './share/man/man1/%s\n' "${page/vorne/vorne-check}"
        for header in "$source_dir"/include/vorne/*.hpp; do
            printf './include/vorne/%s\n' "${header##*/}"
        done
        printf './lib/libvorne_core.a\n'
        printf './lib/cmake/vorne/%s\n' vorneConfig.cmake vorneConfigVersion.cmake vorneTargets.cmake \
            "vorneTargets-${configuration:-noconfig}.cmake"
        [[ $python_module == - ]] || printf './%s\n' "$python_module"
    } | LC_ALL=C sort
}

check_install() {
    local cmake=$1 build=$2 version=$3 python_module=$4
    local prefix=$scratch/prefix
    install_into "$cmake" "$build" "$prefix"

    local pages=("$prefix"/share/man/man1/vorne.1*)
    [[ -e ${pages[0]} ]] || fail "no manual page under $prefix/share/man/man1"
    [[ ${#pages[@]} -eq 1 ]] || fail "more than one manual page installed: ${pages[*]}"
    check_man_page_file "${pages[0]}"

    check_binary_runs "$prefix/bin/vorne" "$version"

    (cd "$prefix" && find . -type f | LC_ALL=C sort) >"$scratch/files"
    expected_files "${pages[0]##*/}" "$build" "$python_module" >"$scratch/expected"
    diff -u "$scratch/expected" "$scratch/files" >&2 || fail "the install tree holds other files than expected"
    grep -q 'add_library(vorne::vorne STATIC IMPORTED)' "$prefix/lib/cmake/vorne/vorneTargets.cmake" ||
        fail "the CMake package defines no vorne::vorne"
    echo "install: $(tr '\n' ' ' <"$scratch/files")"
}

check_deb() {
    local cpack=$1 build=$2 version=$3 python_module=$4
    need_tool dpkg-deb "needed to read the package"
    [[ -f $build/CPackConfig.cmake ]] || fail "$build/CPackConfig.cmake is missing"

    (cd "$scratch" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package") \
        >"$scratch/cpack.log" 2>&1 || fail "cpack failed: $(cat "$scratch/cpack.log")"
    local debs=("$scratch"/package/*.deb)
    [[ -f ${debs[0]} ]] || fail "cpack made no .deb: $(cat "$scratch/cpack.log")"
    [[ ${#debs[@]} -eq 1 ]] || fail "cpack made more than one .deb: ${debs[*]}"
    local deb=${debs[0]}

    dpkg-deb -c "$deb" >"$scratch/contents" || fail "dpkg-deb -c cannot read $deb"
    local program
    for program in vorne vorne-check; do
        grep -Eq "^-rwxr-xr-x .* \./usr/bin/$program\$" "$scratch/contents" ||
            fail "the package has no executable ./usr/bin/$program: $(cat "$scratch/contents")"
    done
    grep -Eq ' \./usr/share/man/man1/vorne\.1(\.gz)?$' "$scratch/contents" ||
        fail "the package has no manual page: $(cat "$scratch/contents")"
    # The same files as an install into /usr.
    awk '$1 !~ /^d/ { print $NF }' "$scratch/contents" | sed 's:^\./usr/:./:' | LC_ALL=C sort >"$scratch/files"
    local page
    page=$(grep -o ' \./usr/share/man/man1/vorne\.1[.a-z]*$' "$scratch/contents")
    page=${page##*/}
    expected_files "$page" "$build" "$python_module" >"$scratch/expected"
    diff -u "$scratch/expected" "$scratch/files" >&2 || fail "the package holds other files than expected"
    # Every path is under /usr (folders are listed with a trailing slash).
    if awk '{ print $NF }' "$scratch/contents" | grep -Ev '^\./(usr(/.*)?)?$'; then
        fail "the package holds paths outside /usr"
    fi

    local field value
    for field in Package Version Section Maintainer; do
        value=$(dpkg-deb -f "$deb" "$field")
        case $field in
            Package) [[ $value == vorne ]] ;;
            Version) [[ $value == "$version" ]] ;;
            Section) [[ $value == science ]] ;;
            Maintainer) [[ $value == 'VORNE developers <vorne@localhost>' ]] ;;
        esac || fail "the package says $field: '$value'"
    done
    dpkg-deb -f "$deb" Depends | grep -q 'libc6' ||
        fail "the package does not depend on libc6: '$(dpkg-deb -f "$deb" Depends)'"
    [[ -n $(dpkg-deb -f "$deb" Description) ]] || fail "the package has no description"

    # The binary as a user gets it.
    dpkg-deb -x "$deb" "$scratch/unpacked" || fail "dpkg-deb -x cannot unpack $deb"
    check_binary_runs "$scratch/unpacked/usr/bin/vorne" "$version"
    echo "deb: ${deb##*/}, $(dpkg-deb -f "$deb" Depends)"
}

# The report without its last line, the search time.
without_time() {
    sed '$d' "$1"
}

check_consumer() {
    local cmake=$1 build=$2 version=$3 cxx=$4 generator=$5 make_program=$6
    [[ -x $cxx ]] || { echo "SKIPPED: no C++ compiler at $cxx"; exit "$SKIPPED"; }
    [[ -z $make_program || -x $make_program ]] ||
        { echo "SKIPPED: no build tool at $make_program"; exit "$SKIPPED"; }
    local prefix=$scratch/prefix
    install_into "$cmake" "$build" "$prefix"

    # Each public header on its own, with the install tree alone to find
    # what it includes.
    local header name
    for header in "$prefix"/include/vorne/*.hpp; do
        name=vorne/${header##*/}
        printf '#include <%s>\n' "$name" |
            "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I "$prefix/include" -x c++ - \
                >"$scratch/header.log" 2>&1 || fail "$name does not compile on its own: $(cat "$scratch/header.log")"
    done

    local configure=("$cmake" -S "$source_dir/tests/packaging/consumer" -G "$generator"
                     -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release)
    [[ -z $make_program ]] || configure+=(-DCMAKE_MAKE_PROGRAM="$make_program")
    "${configure[@]}" -B "$scratch/consumer" >"$scratch/configure.log" 2>&1 ||
        fail "the consumer does not configure: $(cat "$scratch/configure.log")"
    grep -q "Found vorne $version" "$scratch/configure.log" ||
        fail "the consumer did not find vorne $version: $(cat "$scratch/configure.log")"
    "$cmake" --build "$scratch/consumer" >"$scratch/build.log" 2>&1 ||
        fail "the consumer does not build: $(cat "$scratch/build.log")"

    "$scratch/consumer/vorne_consumer" "$example" 20 256 >"$scratch/consumer.txt" 2>"$scratch/err" ||
        fail "the consumer failed: $(cat "$scratch/err")"
    (cd "$scratch" && "$prefix/bin/vorne" "$example" 20 256 vorne.txt 2>"$scratch/err") ||
        fail "the installed vorne failed: $(cat "$scratch/err")"
    grep -q '^>primer0001$' "$scratch/consumer.txt" || fail "the consumer printed no report: $(cat "$scratch/consumer.txt")"
    diff -u <(without_time "$scratch/vorne.txt") <(without_time "$scratch/consumer.txt") >&2 ||
        fail "the consumer's report differs from the installed binary's"

    # Before 1.0 a minor version may change the interface: 0.(minor+1) is refused.
    local minor=${version#*.}
    minor=${minor%%.*}
    if "${configure[@]}" -B "$scratch/later" -DVORNE_WANTED_VERSION="${version%%.*}.$((minor + 1))" \
        >"$scratch/later.log" 2>&1; then
        fail "find_package(vorne ${version%%.*}.$((minor + 1))) accepted version $version"
    fi
    echo "consumer: headers compile alone; the report of $(grep -c '^>' "$scratch/consumer.txt") primers matches"
}

check_python_module() {
    local cmake=$1 build=$2 version=$3 python=$4 python_module=$5
    [[ -x $python ]] || { echo "SKIPPED: no Python interpreter at $python"; exit "$SKIPPED"; }
    local prefix=$scratch/prefix
    install_into "$cmake" "$build" "$prefix"
    [[ -f $prefix/$python_module ]] || fail "no Python module at $prefix/$python_module"
    # From the scratch folder, so that nothing but the installed module is found.
    (cd "$scratch" && PYTHONPATH="$prefix/${python_module%/*}" "$python" -c '
import sys, vorne
assert vorne.__file__.startswith(sys.argv[1]), vorne.__file__
assert vorne.__version__ == sys.argv[2], vorne.__version__
result = vorne.design(vorne.read_fasta(sys.argv[3], 20), 20, 256)
print(result)
' "$prefix" "$version" "$example") >"$scratch/python.log" 2>&1 ||
        fail "the installed module does not work: $(cat "$scratch/python.log")"
    echo "python-module: $prefix/$python_module imports and designs: $(cat "$scratch/python.log")"
}

# Every string constant of the messages header, split where the program puts
# a number, a word or the line feed and carriage return of the usage message.
message_pieces() {
    sed -e 's://.*$::' "$1" | grep -o '"[^"]*"' | sed -e 's/^"//' -e 's/"$//' |
        sed -e 's/\\n\\r/\n/g' -e 's/%[a-z]/\n/g' |
        sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' |
        awk 'length($0) >= 3'
}

check_man_page() {
    local page=$1 messages=$2 version=$3 program=${4:-vorne}
    need_tool groff "needed to render the manual page"
    [[ -f $messages ]] || fail "$messages is missing"

    groff -man -Tutf8 -ww -z "$page" >"$scratch/warnings" 2>&1 || fail "groff failed on $page"
    [[ ! -s $scratch/warnings ]] || fail "groff warns about $page: $(cat "$scratch/warnings")"

    grep -Eq "^\.TH ${program^^} 1 \"[^\"]*\" \"$program $version\"" "$page" ||
        fail "the page's .TH line does not say $program $version"

    # One long line per paragraph, no bold or underline, white space folded,
    # so that a message shows whole however the page wraps.
    groff -man -Tutf8 -rLL=4000n -P-cbou "$page" 2>/dev/null | tr -s ' \n' '  ' >"$scratch/page.txt"
    local piece missing=0
    while IFS= read -r piece; do
        if ! grep -qF -- "$piece" "$scratch/page.txt"; then
            echo "the page does not show: $piece" >&2
            missing=1
        fi
    done < <(message_pieces "$messages")
    [[ $missing -eq 0 ]] || fail "messages missing from $page"
    echo "man page: renders cleanly and shows $(message_pieces "$messages" | wc -l) message pieces"
}

mode=${1:-}
shift || true
# cpack runs in the scratch folder: the build folder must not be relative.
if [[ $mode =~ ^(install|deb|consumer|python-module)$ ]] && [[ $# -ge 3 ]]; then
    build_dir=$(cd "$2" 2>/dev/null && pwd) || fail "no build folder $2"
    set -- "$1" "$build_dir" "${@:3}"
fi
case $mode in
    install) [[ $# -eq 4 ]] || fail "usage: $0 install CMAKE BUILD_DIR VERSION PYTHON_MODULE"; check_install "$@" ;;
    deb) [[ $# -eq 4 ]] || fail "usage: $0 deb CPACK BUILD_DIR VERSION PYTHON_MODULE"; check_deb "$@" ;;
    consumer)
        [[ $# -eq 6 ]] || fail "usage: $0 consumer CMAKE BUILD_DIR VERSION CXX GENERATOR MAKE_PROGRAM"
        check_consumer "$@" ;;
    python-module)
        [[ $# -eq 5 ]] || fail "usage: $0 python-module CMAKE BUILD_DIR VERSION PYTHON PYTHON_MODULE"
        check_python_module "$@" ;;
    man-page) [[ $# -eq 3 || $# -eq 4 ]] || fail "usage: $0 man-page PAGE MESSAGES_HEADER VERSION [PROGRAM]"
        check_man_page "$@" ;;
    *) fail "unknown mode '$mode' (install, deb, consumer, python-module or man-page)" ;;
esac
