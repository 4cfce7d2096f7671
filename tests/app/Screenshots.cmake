# Runs the scripted screenshot match offscreen, then checks its pictures.
# -DSHOTS=... -DCHECK=... -DOUT=<folder>
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${SHOTS} --out ${OUT} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 200)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vedivoz-shots exited with ${rc}")
endif()
# The pictures show the game's own letters (the system font), not the built-in fallback.
if(NOT out MATCHES "text: drawn with ")
  message(FATAL_ERROR "vedivoz-shots did not draw its text with the system font")
endif()
execute_process(COMMAND ${CHECK} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the screenshots do not show the match")
endif()
