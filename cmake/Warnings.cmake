# Extra warnings, per target. Every C++ target of the project gets
# TM_EXTRA_WARNINGS except the flags its code does not pass yet, listed below
# per target (or for all test executables); with TIDEMARROW_WERROR (the ci
# preset) they are errors like the rest. A new target gets the whole set.
include(CheckCXXCompilerFlag)

option(TIDEMARROW_EXTRA_WARNINGS "Turn on the extra warnings of cmake/Warnings.cmake" ON)

set(TM_EXTRA_WARNINGS -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Wsuggest-override)

# Not clean yet: what each target would need before its exception can go.
#  game: int to float in positions (Classes/ui/lobby/CWinGameMain.cpp, ui/menu/CWinMeter.cpp,
#    common/CGameCommon.cpp) and int indexes into vectors (common/CGameCommon.cpp,
#    resource/CGameResourceManager.cpp, resource/ImageDownloader.cpp, ui/levelup/LevelUpPanels.cpp,
#    ui/panels/CWinAnnouncementPanel.cpp).
set(TM_EXTRA_WARNINGS_EXCEPT_game -Wconversion -Wsign-conversion)
#  engine_render: int to float in coordinates, int and char to unsigned
#    (engine/render/Art.cpp, engine/render/Renderer.cpp).
set(TM_EXTRA_WARNINGS_EXCEPT_engine_render -Wconversion -Wsign-conversion)
#  gameserver: char and int to unsigned (server/Game.cpp, server/Wire.cpp), an int
#    list into uint8_t (server/slot/Slot.cpp).
set(TM_EXTRA_WARNINGS_EXCEPT_gameserver -Wconversion -Wsign-conversion)
#  bench_game: an int index (bench/game/net_bench.cpp).
set(TM_EXTRA_WARNINGS_EXCEPT_bench_game -Wsign-conversion)
#  test executables: members shadowed by constructor parameters, the parameter of
#  name generators (`info`, as the test macros name theirs), int to float in expected
#  positions, int indexes.
set(TM_EXTRA_WARNINGS_EXCEPT_TESTS -Wshadow -Wconversion -Wsign-conversion)

# tm_target_warnings(<target> [EXCEPT <flags...>])
function(tm_target_warnings target)
  cmake_parse_arguments(W "" "" "EXCEPT" ${ARGN})
  set(_flags ${TM_EXTRA_WARNINGS})
  if(W_EXCEPT)
    list(REMOVE_ITEM _flags ${W_EXCEPT})
  endif()
  foreach(f ${_flags})
    string(MAKE_C_IDENTIFIER "TM_HAS${f}" _var)
    check_cxx_compiler_flag(${f} ${_var})
    if(${_var})
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${f}>)
    endif()
  endforeach()
endfunction()

function(_tm_targets_below dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${_subdirs})
    _tm_targets_below(${sub} _more)
    list(APPEND _targets ${_more})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# Called once at the end of the top-level CMakeLists: every compiled target.
function(tm_apply_warnings)
  if(NOT TIDEMARROW_EXTRA_WARNINGS)
    return()
  endif()
  _tm_targets_below(${PROJECT_SOURCE_DIR} _all)
  foreach(t ${_all})
    get_target_property(_type ${t} TYPE)
    if(NOT _type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(_kind ${t} TM_KIND)
    if(DEFINED TM_EXTRA_WARNINGS_EXCEPT_${t})
      tm_target_warnings(${t} EXCEPT ${TM_EXTRA_WARNINGS_EXCEPT_${t}})
    elseif(_kind STREQUAL "test")
      tm_target_warnings(${t} EXCEPT ${TM_EXTRA_WARNINGS_EXCEPT_TESTS})
    else()
      tm_target_warnings(${t})
    endif()
  endforeach()
endfunction()
