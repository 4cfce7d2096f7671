# What vedivoz-sim must refuse with a clear line and a non-zero exit. -DSIM=... -DMATCH=ON when
# it was built with the match.
function(expect_refusal what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(rc EQUAL 0)
    message(FATAL_ERROR "accepted: ${ARGN}\n${out}${err}")
  endif()
  string(FIND "${out}${err}" "${what}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no \"${what}\" from: ${ARGN}\n${out}${err}")
  endif()
endfunction()

expect_refusal("a seed is a whole number" ${SIM} --seed -5 --seconds 0.1)
expect_refusal("a seed is a whole number" ${SIM} --seed 99999999999999999999999 --seconds 0.1)
expect_refusal("a seed is a whole number" ${SIM} --seed 12x --seconds 0.1)

execute_process(COMMAND ${SIM} --seed 18446744073709551615 --seconds 0.1 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the largest seed was refused:\n${out}${err}")
endif()

# The match's own options say so instead of running the plain scene without them.
if(MATCH)
  expect_refusal("--view needs --match" ${SIM} --view ${CMAKE_CURRENT_BINARY_DIR}/never.png --seconds 0.1)
  expect_refusal("--sky-time needs --match" ${SIM} --sky-time 0.9 --seconds 0.1)
  expect_refusal("--day-interval needs --match" ${SIM} --day-interval 60 --seconds 0.1)
endif()

# The single device's options likewise, and the device without the address it needs.
if(MATCH)
  expect_refusal("--host needs --device" ${SIM} --host 127.0.0.1 --seconds 0.1)
  expect_refusal("--record needs --device" ${SIM} --record ${CMAKE_CURRENT_BINARY_DIR}/never.txt --seconds 0.1)
  expect_refusal("--device needs --host and --port" ${SIM} --device A --seconds 0.1)
  expect_refusal("--device runs one device" ${SIM} --device A --match --host 127.0.0.1 --port 7777)
endif()

if(MATCH)
  expect_refusal("--temper needs --bots" ${SIM} --temper cautious --seconds 0.1)
  expect_refusal("--json needs --bots" ${SIM} --json --seconds 0.1)
  expect_refusal("no temperament named 'brave'" ${SIM} --bots 2 --temper cautious,brave --seconds 1)
  expect_refusal("--temper names 3 temperaments for 2 bots" ${SIM} --bots 2 --temper cautious,reckless,cautious --seconds 1)
endif()
