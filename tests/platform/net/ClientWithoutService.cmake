# The client library must not carry the room service: no symbol of vz::server may be defined
# in it or referenced by it. Programs that host a local service link it themselves.
execute_process(COMMAND ${NM} -C ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm could not read ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]*vz::server::[^\n]*" found "${symbols}")
if(found)
  list(GET found 0 first)
  message(FATAL_ERROR "the client library mentions the room service: ${first}")
endif()
