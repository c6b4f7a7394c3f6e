# The settings, in one place: three hosts and the upload salt, as CMake cache
# options compiled into one generated header. The defaults are harmless
# placeholders. Each value reaches the program as exactly its bytes.

set(ZELVANI_MAKER_HOST "www.example.com" CACHE STRING "Host of the maker's web site")
set(ZELVANI_FORUM_HOST "forum.example.com" CACHE STRING "Host of the sticker website's forum")
set(ZELVANI_UPLOAD_HOST "upload.example.com" CACHE STRING "Upload host, optionally host:port")
set(ZELVANI_UPLOAD_SALT "placeholder-salt!" CACHE STRING "The 17-character upload salt shared with the website")

# Sets <out> to the body of a C++ string literal whose bytes are exactly those
# of <value>; sets <out>_PRINTABLE to TRUE when every byte is printable ASCII.
function(zelvani_string_literal out value)
  string(HEX "${value}" hex)
  string(LENGTH "${hex}" digits)
  set(literal "")
  set(printable TRUE)
  set(at 0)
  while(at LESS digits)
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR code "0x${byte}")
    if(code EQUAL 34 OR code EQUAL 92)  # " and \ take a backslash
      string(ASCII ${code} char)
      string(APPEND literal "\\${char}")
    elseif(code GREATER_EQUAL 32 AND code LESS 127)
      string(ASCII ${code} char)
      string(APPEND literal "${char}")
    else()
      # A hex escape would swallow hex digits after it, so the literal is
      # closed and opened again behind it.
      string(APPEND literal "\\x${byte}\"\"")
      set(printable FALSE)
    endif()
    math(EXPR at "${at} + 2")
  endwhile()
  set(${out} "${literal}" PARENT_SCOPE)
  set(${out}_PRINTABLE ${printable} PARENT_SCOPE)
endfunction()

# Checks the settings and writes the header to <file>.
function(zelvani_settings_header file)
  zelvani_string_literal(ZELVANI_MAKER_HOST_LITERAL "${ZELVANI_MAKER_HOST}")
  zelvani_string_literal(ZELVANI_FORUM_HOST_LITERAL "${ZELVANI_FORUM_HOST}")
  zelvani_string_literal(ZELVANI_UPLOAD_HOST_LITERAL "${ZELVANI_UPLOAD_HOST}")
  zelvani_string_literal(ZELVANI_UPLOAD_SALT_LITERAL "${ZELVANI_UPLOAD_SALT}")
  # The website holds the same 17 bytes; a character that is no printable
  # ASCII (a TAB, a letter with an accent) cannot be meant.
  string(LENGTH "${ZELVANI_UPLOAD_SALT}" bytes)
  if(NOT ZELVANI_UPLOAD_SALT_LITERAL_PRINTABLE)
    message(FATAL_ERROR "ZELVANI_UPLOAD_SALT must be 17 printable ASCII characters (space to ~); "
                        "the value given holds another character")
  endif()
  if(NOT bytes EQUAL 17)
    message(FATAL_ERROR "ZELVANI_UPLOAD_SALT must be 17 printable ASCII characters (space to ~); "
                        "the value given has ${bytes}")
  endif()
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/settings.h.in ${file} @ONLY)
endfunction()
