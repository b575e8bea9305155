# Unity builds (FW_UNITY): the sources of a library or program are compiled in
# groups, each group as one file that includes its sources in turn, so the
# headers they share are parsed once per group instead of once per source.
# scripts/test (and so CI) builds this way; a plain build leaves it off, so a
# source still compiles on its own.
#
# The groups are listed in cmake/unity_groups.cmake, written by
# scripts/unity-groups, which compiles each group to check that its sources
# can share a file: two sources of one target that define the same name at
# file scope (a static function, a name in an unnamed namespace) are put in
# different groups, or compiled on their own. A source the table does not name
# (one added since it was written) compiles on its own, so the table can lag
# behind the tree without breaking the build. When a change makes two grouped
# sources collide (a unity build fails with a redefinition in a Unity/ file),
# run scripts/unity-groups again.
option(FW_UNITY "Compile the libraries and programs in groups of sources (unity build)" OFF)

if(FW_UNITY)
  set(CMAKE_UNITY_BUILD ON)
endif()

# fw_unity_group(FOLDER TARGET GROUP SOURCES...): the sources (paths from the
# top of the tree) of TARGET, made in FOLDER, that are compiled as one file.
function(fw_unity_group folder target group)
  if(NOT TARGET ${target})
    return()
  endif()
  set(files "")
  foreach(rel IN LISTS ARGN)
    if(EXISTS "${CMAKE_SOURCE_DIR}/${rel}")
      list(APPEND files "${CMAKE_SOURCE_DIR}/${rel}")
    endif()
  endforeach()
  set_source_files_properties(${files} DIRECTORY "${CMAKE_SOURCE_DIR}/${folder}"
                              PROPERTIES UNITY_GROUP "${target}_${group}")
endfunction()

# fw_unity_targets(DIR OUT): every target made in DIR and the folders below it.
function(fw_unity_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    fw_unity_targets("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# fw_unity_apply(): called at the end of the top folder's CMakeLists.txt, once
# every target is known: every target groups its sources as the table says.
function(fw_unity_apply)
  if(NOT FW_UNITY)
    return()
  endif()
  fw_unity_targets("${CMAKE_SOURCE_DIR}" targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
      set_target_properties(${t} PROPERTIES UNITY_BUILD_MODE GROUP)
    endif()
  endforeach()
  if(EXISTS "${CMAKE_SOURCE_DIR}/cmake/unity_groups.cmake")
    include("${CMAKE_SOURCE_DIR}/cmake/unity_groups.cmake")
  endif()
endfunction()
