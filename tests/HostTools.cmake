# Test-only VST 2.x synths for the development host and the render tool, and the tool tests' targets.
if(NOT TARGET tessaline_host)
  return()
endif()

# The same small synth built three ways: working, entry point returning null, no entry point.
set(TEST_SYNTH_DIR ${CMAKE_BINARY_DIR}/tests/fixtures)
function(tessaline_add_test_synth target variant)
  add_library(${target} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/TestSynth/TestSynth.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  set_target_properties(${target} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${TEST_SYNTH_DIR})
  if(variant)
    target_compile_definitions(${target} PRIVATE ${variant})
  endif()
endfunction()
tessaline_add_test_synth(TestSynth "")
tessaline_add_test_synth(TestSynthNull TEST_SYNTH_RETURNS_NULL)
tessaline_add_test_synth(TestSynthNoEntry TEST_SYNTH_NO_ENTRY)
set(TEST_SYNTH_DEFINITIONS
  TEST_SYNTH_PATH="$<TARGET_FILE:TestSynth>"
  TEST_SYNTH_NULL_PATH="$<TARGET_FILE:TestSynthNull>"
  TEST_SYNTH_NO_ENTRY_PATH="$<TARGET_FILE:TestSynthNoEntry>")

# The MIDI file reader's unit tests live with the other unit tests.
if(TARGET tessaline_unit_tests)
  target_link_libraries(tessaline_unit_tests PRIVATE tessaline_host)
endif()

# The host library against the test synth, in the host-level test binary.
if(TARGET tessaline_host_tests)
  target_compile_definitions(tessaline_host_tests PRIVATE ${TEST_SYNTH_DEFINITIONS})
  add_dependencies(tessaline_host_tests TestSynth TestSynthNull TestSynthNoEntry)
endif()

# The render tool's functions, end to end through the test synth.
file(GLOB_RECURSE RENDER_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/render/*.cpp)
if(RENDER_TEST_SOURCES AND TARGET tessaline_render)
  add_executable(tessaline_render_tests ${RENDER_TEST_SOURCES})
  target_include_directories(tessaline_render_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(tessaline_render_tests PRIVATE tessaline_render gtest gtest_main)
  target_compile_definitions(tessaline_render_tests PRIVATE ${TEST_SYNTH_DEFINITIONS}
    TESSALINE_PLUGIN_PATH="$<TARGET_FILE:tessaline_plugin>"
    TESSALINE_RENDER_TOOL_PATH="$<TARGET_FILE:tessaline-render>")
  add_dependencies(tessaline_render_tests TestSynth TestSynthNull TestSynthNoEntry tessaline_plugin)
  add_test(NAME render COMMAND tessaline_render_tests)
endif()
