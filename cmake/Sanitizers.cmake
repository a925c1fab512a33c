# Sanitizers apply to every directory; tests/peers clears them for itself
# (GLib's one-time allocations make LeakSanitizer fail a GStreamer peer at exit).
if(DESKHUB_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(DESKHUB_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Called at the top of a directory whose programs must run without sanitizers.
macro(deskhub_no_sanitize)
  set_property(DIRECTORY PROPERTY COMPILE_OPTIONS "")
  set_property(DIRECTORY PROPERTY LINK_OPTIONS "")
endmacro()
