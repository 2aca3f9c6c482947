# Fails unless bison's report shows the expected number of states, no
# reduce/reduce conflict and the expected conflicts solved as reductions
# (the chained CROSS JOIN). The unsolved shift/reduce count is bison's %expect.
file(STRINGS "${REPORT}" state_lines REGEX "^State [0-9]+$" ENCODING UTF-8)
list(LENGTH state_lines states)
if(NOT states EQUAL STATES)
  message(FATAL_ERROR "grammar has ${states} states, expected ${STATES}")
endif()
file(STRINGS "${REPORT}" rr_lines REGEX "reduce/reduce" ENCODING UTF-8)
list(LENGTH rr_lines rr)
if(NOT rr EQUAL 0)
  message(FATAL_ERROR "grammar has reduce/reduce conflicts")
endif()
file(STRINGS "${REPORT}" solved_lines REGEX "resolved as reduce" ENCODING UTF-8)
list(LENGTH solved_lines solved)
if(NOT solved EQUAL SOLVED_REDUCE)
  message(FATAL_ERROR "grammar has ${solved} conflicts solved as reduce, expected ${SOLVED_REDUCE}")
endif()
file(WRITE "${STAMP}" "${states} states\n")
