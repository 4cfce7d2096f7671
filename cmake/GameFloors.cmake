# The game layer's floors, lowest first (docs/architecture.md draws them). A game library links
# only libraries on lower floors; vz_check_game_floors, run once every folder is read, stops the
# configure on any other link, wherever it was added. The bot players sit on top: they play a
# device through its HUD and menu as a person would, and nothing of the game knows them.
set(VZ_GAME_FLOORS environment match player creature hud lobby scenes bot)
set_property(GLOBAL PROPERTY VZ_GAME_LIBRARIES "")

# vz_game_floor(<target> <floor>): puts an existing library on a floor.
function(vz_game_floor target floor)
  list(FIND VZ_GAME_FLOORS ${floor} index)
  if(index EQUAL -1)
    message(FATAL_ERROR "${target}: '${floor}' is not a floor of the game layer (${VZ_GAME_FLOORS})")
  endif()
  set_target_properties(${target} PROPERTIES VZ_GAME_FLOOR ${floor})
  set_property(GLOBAL APPEND PROPERTY VZ_GAME_LIBRARIES ${target})
endfunction()

function(vz_check_game_floors)
  get_property(libraries GLOBAL PROPERTY VZ_GAME_LIBRARIES)
  foreach(target IN LISTS libraries)
    get_target_property(floor ${target} VZ_GAME_FLOOR)
    list(FIND VZ_GAME_FLOORS ${floor} own)
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(dep IN LISTS links interface)
      if(NOT dep OR NOT TARGET ${dep})
        continue()
      endif()
      get_target_property(depFloor ${dep} VZ_GAME_FLOOR)
      if(NOT depFloor)
        continue()
      endif()
      list(FIND VZ_GAME_FLOORS ${depFloor} below)
      if(NOT below LESS own)
        message(FATAL_ERROR "${target} (floor '${floor}') links ${dep} (floor '${depFloor}'): "
                            "the game layer links downwards only (${VZ_GAME_FLOORS})")
      endif()
    endforeach()
  endforeach()
endfunction()
