# Lays out, in the build tree, a world directory that the loader can be pointed at: links to the
# real world file and identifier file, and our own map-area file. Nothing is copied. Sets out_var
# to the directory, which stays empty where the real game data is absent.
#
#   vantrel_real_world_dir(out_var [NAME directory-name] [SOURCE game-data-directory])
#
# SOURCE defaults to VANTREL_REAL_GAMEDATA_DIR (the older format), NAME to real_world.
function(vantrel_real_world_dir out_var)
  cmake_parse_arguments(W "" "NAME;SOURCE" "" ${ARGN})
  if(NOT W_NAME)
    set(W_NAME real_world)
  endif()
  if(NOT W_SOURCE)
    set(W_SOURCE ${VANTREL_REAL_GAMEDATA_DIR})
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${W_NAME})
  file(MAKE_DIRECTORY ${dir})
  if(EXISTS ${W_SOURCE}/LL1.yaml AND EXISTS ${W_SOURCE}/ids.yaml)
    file(CREATE_LINK ${W_SOURCE}/LL1.yaml ${dir}/LL1.yaml SYMBOLIC)
    file(CREATE_LINK ${W_SOURCE}/ids.yaml ${dir}/ids.yaml SYMBOLIC)
    file(CREATE_LINK ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/areas.yaml ${dir}/areas.yaml SYMBOLIC)
  endif()
  set(${out_var} ${dir} PARENT_SCOPE)
endfunction()
