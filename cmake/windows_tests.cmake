# The Windows build's test programs beside its unit tests: the launcher through which the
# end-to-end tests (run from the Linux build) start tazel.exe under another name.
add_executable(tazel_launch ${PROJECT_SOURCE_DIR}/tests/support/launcher_windows.cpp)
set_target_properties(tazel_launch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
