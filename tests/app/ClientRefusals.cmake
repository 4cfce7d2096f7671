# What the windowed client must refuse with a clear line and a non-zero exit, and where a
# profile keeps its settings. -DCLIENT=... -DPREFS=<folder>
file(REMOVE_RECURSE ${PREFS})
set(ENV{VEDIVOZ_PREF_DIR} ${PREFS})
set(ENV{SDL_AUDIODRIVER} dummy)

function(expect_refusal what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(rc EQUAL 0)
    message(FATAL_ERROR "accepted: ${ARGN}\n${out}${err}")
  endif()
  string(FIND "${err}" "${what}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no \"${what}\" from: ${ARGN}\n${out}${err}")
  endif()
endfunction()

expect_refusal("a seed is a whole number" ${CLIENT} --seed -5 --frames 1)
expect_refusal("a seed is a whole number" ${CLIENT} --seed 99999999999999999999999 --frames 1)
expect_refusal("a profile is 1 to 32 letters" ${CLIENT} --profile ../elsewhere --frames 1)
expect_refusal("--autoplay: brave not in {cautious,reckless}" ${CLIENT} --autoplay brave --frames 1)
expect_refusal("--fast: Value 0 not in range 1 to 50" ${CLIENT} --fast 0 --frames 1)
# With no display SDL would draw into nothing and the game would run unseen.
expect_refusal("no display to open a window on"
  ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=SDL_VIDEODRIVER ${CLIENT} --frames 1)

if(XVFB_RUN)
  execute_process(
    COMMAND ${XVFB_RUN} -a -s "-screen 0 640x480x24" ${CLIENT} --frames 3 --profile ann --width 640 --height 480
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "vedivoz --profile ann exited with ${rc}\n${out}${err}")
  endif()
  if(NOT EXISTS ${PREFS}/profiles/ann/settings.json OR EXISTS ${PREFS}/settings.json)
    message(FATAL_ERROR "the profile's settings are not in ${PREFS}/profiles/ann")
  endif()
endif()
