# The integrity check value of the shipped definitions, computed at build time
# from content/Defs/Game.def and World.def into the generated header
# engine/DefinitionCheck.h (kShippedDefinitionCheck). Either file may still be
# missing: the value is then the one the game computes without it.

set(KORVANTA_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
set(definition_check_header ${KORVANTA_GENERATED_DIR}/engine/DefinitionCheck.h)
set(definition_files ${PROJECT_SOURCE_DIR}/content/Defs/Game.def ${PROJECT_SOURCE_DIR}/content/Defs/World.def)
# Only the files that exist can be dependencies; the glob is checked again at
# every build, so a file that appears reconfigures.
file(GLOB existing_definition_files CONFIGURE_DEPENDS ${definition_files})
file(MAKE_DIRECTORY ${KORVANTA_GENERATED_DIR}/engine)
# Names the files present, rewritten only when that changes, so that a file
# going away also computes the value again.
set(definition_files_present ${KORVANTA_GENERATED_DIR}/engine/DefinitionFiles.txt)
file(CONFIGURE OUTPUT ${definition_files_present} CONTENT "${existing_definition_files}\n")

# Links zlib alone: the libraries wait for its header.
add_executable(defcheck ${PROJECT_SOURCE_DIR}/cmake/DefinitionCheck.cpp)
target_link_libraries(defcheck PRIVATE ZLIB::ZLIB)
set_target_properties(defcheck PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tools)

add_custom_command(OUTPUT ${definition_check_header}
  COMMAND defcheck ${definition_check_header} ${definition_files}
  DEPENDS defcheck ${definition_files_present} ${existing_definition_files}
  COMMENT "Computing the definitions' integrity check value")
add_custom_target(definition_check DEPENDS ${definition_check_header})

if(TARGET engine)
  add_dependencies(engine definition_check)
  target_include_directories(engine PUBLIC ${KORVANTA_GENERATED_DIR})
endif()
