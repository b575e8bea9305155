# fw_add_library(NAME [ENGINE] [DEPS lib...])
# One static library per folder, made of every .cpp in that folder except the
# program sources (*_main.cpp). Engine
# libraries (ENGINE) are listed in FW_ENGINE_LIBS so that programs and tests can
# link them as one group: the engine and its host call each other.
function(fw_add_library name)
  cmake_parse_arguments(A "ENGINE;HOST" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")   # programs, not library code
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  if(A_ENGINE)
    set_property(GLOBAL APPEND PROPERTY FW_ENGINE_LIBS ${name})
  endif()
endfunction()

# fw_link_engine(TARGET HOSTLIB): links the engine libraries, the platform layer,
# the shell logic both hosts share (shell/core) and the given host as one group
# of static libraries.
function(fw_link_engine target host)
  get_property(libs GLOBAL PROPERTY FW_ENGINE_LIBS)
  list(JOIN libs "," joined)
  target_link_libraries(${target} PRIVATE
    "$<LINK_GROUP:RESCAN,${host},fw_shell_core,${joined},fw_platform>"
    Qt6::Core ZLIB::ZLIB)
endfunction()
