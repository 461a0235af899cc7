# Sourced by the ThreadSanitizer runs. suite_filter PROGRAM SUITE... prints the gtest
# filter that runs those suites, and fails when one of them is missing from the program
# (its file not picked for the TSan build, or the suite renamed): a filter that matches
# nothing would run nothing and pass.
suite_filter() {
  local program=$1 suite filter=""
  shift
  for suite in "$@"; do
    if ! "$program" --gtest_list_tests --gtest_filter="$suite.*" | grep -q '^  '; then
      echo "$program has no test of suite $suite (see ZELMAR_TSAN_SUITES in tests/CMakeLists.txt)" >&2
      return 1
    fi
    filter+="${filter:+:}$suite.*"
  done
  echo "$filter"
}
