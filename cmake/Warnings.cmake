# Warnings for our own targets (tolvane_warnings is linked by every target made through TolvaneTargets).
add_library(tolvane_warnings INTERFACE)
target_compile_options(tolvane_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wno-missing-field-initializers
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>)

# CI builds turn every warning into an error (scripts/setup sets this when CI is set).
option(TOLVANE_WERROR "Treat warnings as errors" OFF)
if(TOLVANE_WERROR)
    target_compile_options(tolvane_warnings INTERFACE -Werror)
endif()
