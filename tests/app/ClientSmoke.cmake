# Runs the windowed client for a few frames under a virtual X server, then checks its last frame.
# -DCLIENT=... -DCHECK=... -DOUT=<png> -DPREFS=<folder>
file(REMOVE_RECURSE ${PREFS})
file(MAKE_DIRECTORY ${PREFS})
file(REMOVE ${OUT})
set(ENV{VEDIVOZ_PREF_DIR} ${PREFS})
set(ENV{SDL_AUDIODRIVER} dummy)
execute_process(
  COMMAND xvfb-run -a -s "-screen 0 1280x720x24" ${CLIENT} --frames 90 --screenshot ${OUT} --seed 7
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vedivoz exited with ${rc}")
endif()
if(NOT EXISTS ${OUT})
  message(FATAL_ERROR "vedivoz wrote no screenshot")
endif()
# The menu title "VEDIVOZ" (64 units at the canvas centre + 280, 800 × 90) on a 1280 × 720 screen.
execute_process(COMMAND ${CHECK} ${OUT} 240 35 1040 125 7 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the screenshot does not show the menu")
endif()
# With no service given, the window hosts one and its own menu reaches that service's lobby.
if(NOT out MATCHES "hosting a local match on 127\\.0\\.0\\.1:[0-9]+")
  message(FATAL_ERROR "vedivoz did not say where it hosts the local match")
endif()
if(NOT "${out}${err}" MATCHES "Joined lobby")
  message(FATAL_ERROR "the menu did not reach the hosted service's lobby")
endif()
