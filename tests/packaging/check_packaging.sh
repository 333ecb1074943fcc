#!/usr/bin/env bash
# Packaging checks, one mode per ctest test:
#   check_packaging.sh install  CMAKE BUILD_DIR VERSION
#       cmake --install into a scratch prefix; the binary and the manual page
#       are there and the installed binary runs.
#   check_packaging.sh deb      CPACK BUILD_DIR VERSION
#       cpack -G DEB into a scratch folder; the package holds the binary and
#       the manual page under /usr, says it is vorne VERSION, and the binary
#       unpacked from it runs.
#   check_packaging.sh man-page PAGE MESSAGES_HEADER VERSION
#       the page renders without a warning, carries VERSION, and shows every
#       title and text of the messages header.
# Exit status 77 (ctest's skip) when a tool the check needs is missing.
set -euo pipefail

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
            gzip -dc "$page" | grep -q '^\.TH VORNE 1 ' || fail "$page does not hold the vorne(1) page"
            ;;
        *)
            grep -q '^\.TH VORNE 1 ' "$page" || fail "$page does not hold the vorne(1) page"
            ;;
    esac
}

check_install() {
    local cmake=$1 build=$2 version=$3
    local prefix=$scratch/prefix
    "$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
        fail "cmake --install failed: $(cat "$scratch/install.log")"

    local pages=("$prefix"/share/man/man1/vorne.1*)
    [[ -e ${pages[0]} ]] || fail "no manual page under $prefix/share/man/man1"
    [[ ${#pages[@]} -eq 1 ]] || fail "more than one manual page installed: ${pages[*]}"
    check_man_page_file "${pages[0]}"

    check_binary_runs "$prefix/bin/vorne" "$version"

    # Nothing beyond the program and its page.
    (cd "$prefix" && find . -type f | sort) >"$scratch/files"
    printf './bin/vorne\n./share/man/man1/%s\n' "${pages[0]##*/}" >"$scratch/expected"
    diff -u "$scratch/expected" "$scratch/files" >&2 || fail "the install tree holds other files than expected"
    echo "install: $(tr '\n' ' ' <"$scratch/files")"
}

check_deb() {
    local cpack=$1 build=$2 version=$3
    need_tool dpkg-deb "needed to read the package"
    [[ -f $build/CPackConfig.cmake ]] || fail "$build/CPackConfig.cmake is missing"

    (cd "$scratch" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package") \
        >"$scratch/cpack.log" 2>&1 || fail "cpack failed: $(cat "$scratch/cpack.log")"
    local debs=("$scratch"/package/*.deb)
    [[ -f ${debs[0]} ]] || fail "cpack made no .deb: $(cat "$scratch/cpack.log")"
    [[ ${#debs[@]} -eq 1 ]] || fail "cpack made more than one .deb: ${debs[*]}"
    local deb=${debs[0]}

    dpkg-deb -c "$deb" >"$scratch/contents" || fail "dpkg-deb -c cannot read $deb"
    grep -Eq '^-rwxr-xr-x .* \./usr/bin/vorne$' "$scratch/contents" ||
        fail "the package has no executable ./usr/bin/vorne: $(cat "$scratch/contents")"
    grep -Eq ' \./usr/share/man/man1/vorne\.1(\.gz)?$' "$scratch/contents" ||
        fail "the package has no manual page: $(cat "$scratch/contents")"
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

# Every string constant of the messages header, split where the program puts
# a number, a word or the line feed and carriage return of the usage message.
message_pieces() {
    sed -e 's://.*$::' "$1" | grep -o '"[^"]*"' | sed -e 's/^"//' -e 's/"$//' |
        sed -e 's/\\n\\r/\n/g' -e 's/%[a-z]/\n/g' |
        sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' |
        awk 'length($0) >= 3'
}

check_man_page() {
    local page=$1 messages=$2 version=$3
    need_tool groff "needed to render the manual page"
    [[ -f $messages ]] || fail "$messages is missing"

    groff -man -Tutf8 -ww -z "$page" >"$scratch/warnings" 2>&1 || fail "groff failed on $page"
    [[ ! -s $scratch/warnings ]] || fail "groff warns about $page: $(cat "$scratch/warnings")"

    grep -Eq "^\.TH VORNE 1 \"[^\"]*\" \"vorne $version\"" "$page" ||
        fail "the page's .TH line does not say vorne $version"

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
if [[ $mode == install || $mode == deb ]] && [[ $# -eq 3 ]]; then
    build_dir=$(cd "$2" 2>/dev/null && pwd) || fail "no build folder $2"
    set -- "$1" "$build_dir" "$3"
fi
case $mode in
    install) [[ $# -eq 3 ]] || fail "usage: $0 install CMAKE BUILD_DIR VERSION"; check_install "$@" ;;
    deb) [[ $# -eq 3 ]] || fail "usage: $0 deb CPACK BUILD_DIR VERSION"; check_deb "$@" ;;
    man-page) [[ $# -eq 3 ]] || fail "usage: $0 man-page PAGE MESSAGES_HEADER VERSION"; check_man_page "$@" ;;
    *) fail "unknown mode '$mode' (install, deb or man-page)" ;;
esac
