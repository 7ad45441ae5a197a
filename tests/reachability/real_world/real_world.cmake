# Lays out, in the build tree, a world directory that the loader can be pointed at: links to the
# real world file and identifier file, and our own map-area file. Nothing is copied. Sets
# VANTREL_REAL_WORLD_DIR; the directory stays empty where the real game data is absent.
function(vantrel_real_world_dir out_var)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/real_world)
  file(MAKE_DIRECTORY ${dir})
  if(EXISTS ${VANTREL_REAL_GAMEDATA_DIR}/LL1.yaml AND EXISTS ${VANTREL_REAL_GAMEDATA_DIR}/ids.yaml)
    file(CREATE_LINK ${VANTREL_REAL_GAMEDATA_DIR}/LL1.yaml ${dir}/LL1.yaml SYMBOLIC)
    file(CREATE_LINK ${VANTREL_REAL_GAMEDATA_DIR}/ids.yaml ${dir}/ids.yaml SYMBOLIC)
    file(CREATE_LINK ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/areas.yaml ${dir}/areas.yaml SYMBOLIC)
  endif()
  set(${out_var} ${dir} PARENT_SCOPE)
endfunction()
