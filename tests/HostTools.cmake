# Test-only VST 2.x synths for the development host and the render tool, and the tool tests' targets.
if(NOT TARGET tessaline_host)
  return()
endif()

# The same small synth built four ways: working, entry point returning null, no entry point, with presets.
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
tessaline_add_test_synth(TestSynthPresets TEST_SYNTH_PRESETS)
set(TEST_SYNTH_DEFINITIONS
  TEST_SYNTH_PATH="$<TARGET_FILE:TestSynth>"
  TEST_SYNTH_NULL_PATH="$<TARGET_FILE:TestSynthNull>"
  TEST_SYNTH_NO_ENTRY_PATH="$<TARGET_FILE:TestSynthNoEntry>"
  TEST_SYNTH_PRESETS_PATH="$<TARGET_FILE:TestSynthPresets>")

# The MIDI file reader's unit tests live with the other unit tests.
if(TARGET tessaline_unit_tests)
  target_link_libraries(tessaline_unit_tests PRIVATE tessaline_host)
endif()

# The host library against the test synth, in the host-level test binary.
if(TARGET tessaline_host_tests)
  target_compile_definitions(tessaline_host_tests PRIVATE ${TEST_SYNTH_DEFINITIONS})
  add_dependencies(tessaline_host_tests TestSynth TestSynthNull TestSynthNoEntry TestSynthPresets)
endif()

# The render tool's functions, end to end through the test synth, with the native-only tests.
if(TARGET tessaline_native_tests AND TARGET tessaline_render)
  target_link_libraries(tessaline_native_tests PRIVATE tessaline_render)
  target_compile_definitions(tessaline_native_tests PRIVATE ${TEST_SYNTH_DEFINITIONS})
  add_dependencies(tessaline_native_tests TestSynth TestSynthNull TestSynthNoEntry TestSynthPresets)
endif()

# tessaline-library's functions and its built binary, with the native-only tests.
if(TARGET tessaline_native_tests AND TARGET tessaline_library_tool)
  target_link_libraries(tessaline_native_tests PRIVATE tessaline_library_tool)
  target_compile_definitions(tessaline_native_tests PRIVATE TESSALINE_LIBRARY_PATH="$<TARGET_FILE:tessaline-library>")
  add_dependencies(tessaline_native_tests tessaline-library)
endif()

# How often the root the instrument plays is right before and after tessaline-library index --detect, on real
# recordings: the piano and bass samples of the General MIDI bank that scripts/setup.sh installs. The whole
# measure (every family, both banks) is tests/native/roots/measure_roots.py without --families.
set(TESSALINE_ROOTS_BANK /usr/share/sounds/sf2/FluidR3_GM.sf2)
find_program(PYTHON3 python3)
if(TARGET tessaline-library AND PYTHON3 AND EXISTS ${TESSALINE_ROOTS_BANK})
  add_test(NAME library_roots
    COMMAND ${PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/native/roots/measure_roots.py $<TARGET_FILE:tessaline-library>
      ${TESSALINE_ROOTS_BANK} --families Piano,Bass --require 98)
endif()
