# Warnings for our own targets: call satlyx_warnings(target) on every target we write.
function(satlyx_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(SATLYX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
