# The browser build's libraries: everything from the prefix scripts/web fills (Debian's
# sources compiled for wasm, header-only libraries as they are), under the same target names
# the desktop build finds, so the modules link the same way.
set(VZ_WEB_PREFIX "" CACHE PATH "Prefix with the libraries compiled for wasm (scripts/web)")
if(NOT EXISTS "${VZ_WEB_PREFIX}/include/bullet/btBulletDynamicsCommon.h")
  message(FATAL_ERROR "VZ_WEB_PREFIX (${VZ_WEB_PREFIX}) holds no wasm libraries: run scripts/web")
endif()
set(_inc ${VZ_WEB_PREFIX}/include)
set(_lib ${VZ_WEB_PREFIX}/lib)
function(vz_web_library name)
  cmake_parse_arguments(L "" "" "LIBS;INCLUDES;DEFINES" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(files "")
  foreach(l IN LISTS L_LIBS)
    list(APPEND files ${_lib}/lib${l}.a)
  endforeach()
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${L_INCLUDES}"
    INTERFACE_LINK_LIBRARIES "${files}" INTERFACE_COMPILE_DEFINITIONS "${L_DEFINES}")
endfunction()
vz_web_library(PkgConfig::BULLET LIBS BulletDynamics BulletCollision LinearMath INCLUDES ${_inc}/bullet)
vz_web_library(PkgConfig::IMGUI LIBS imgui stb INCLUDES ${_inc}/imgui ${_inc})
vz_web_library(PkgConfig::STB LIBS stb INCLUDES ${_inc})
foreach(lib Recast Detour DetourCrowd DetourTileCache DebugUtils)
  vz_web_library(RecastNavigation::${lib} LIBS ${lib} INCLUDES ${_inc}/recastnavigation)
endforeach()
vz_web_library(glm::glm INCLUDES ${_inc})
vz_web_library(nlohmann_json::nlohmann_json INCLUDES ${_inc})
vz_web_library(fmt::fmt INCLUDES ${_inc} DEFINES FMT_HEADER_ONLY)
vz_web_library(spdlog::spdlog INCLUDES ${_inc} DEFINES "SPDLOG_HEADER_ONLY;FMT_HEADER_ONLY")
target_link_libraries(spdlog::spdlog INTERFACE fmt::fmt)
# A browser has no threads here (they would need cross-origin isolation, which a page served
# over plain http on the local network cannot have): Threads stands for nothing.
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
# The game catches what the json reader throws on a bad designer file: exceptions must be
# catchable in wasm too (Emscripten's default turns every throw into an abort).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# Emscripten's libc++ predates <coroutine>: web/compat gives the standard names.
include_directories(BEFORE SYSTEM ${PROJECT_SOURCE_DIR}/web/compat)
add_compile_options(-Wno-deprecated-experimental-coroutine)
# clang 14 takes a routine that starts its own next run (co_return after StartRoutine of itself)
# for endless recursion; it is not: each run is a new coroutine frame.
add_compile_options(-Wno-infinite-recursion)
add_compile_options("SHELL:-include ${PROJECT_SOURCE_DIR}/web/compat/Cxx20Gaps.h")
# The timed routines resume each other by symmetric transfer, which clang lowers to guaranteed
# tail calls: WebAssembly's tail-call feature (Chrome/Android 112+, Firefox 121+, Safari 18.2+).
add_compile_options(-mtail-call)
add_link_options(-mtail-call)
