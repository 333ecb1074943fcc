"""Runs the Python module's tests (ctest's python_tests): pytest on this folder.

Exit status 77, ctest's skip, where pytest is not installed. The module itself
must import: ctest adds this test only where the module was built.
"""
import sys

SKIPPED = 77

try:
    import pytest
except ImportError:
    print("SKIPPED: pytest is not installed (Debian package python3-pytest)")
    sys.exit(SKIPPED)

folder = sys.argv[1] if len(sys.argv) > 1 else "."
# No cache folder in the source tree; -rs names every skipped test.
sys.exit(pytest.main([folder, "-q", "-rs", "-p", "no:cacheprovider"]))
