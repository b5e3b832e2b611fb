# widl numbers the procedures of an object interface without counting its [local] methods, though
# those keep their vtable slots: init and get of IStlAdapterInfoIE, and the first methods of
# IDateIE and IMapIE. A proxy would then ask the stub for the wrong slot (getName for init, say).
# Each interface's offset table lists its methods from slot 3 on, so the procedure at offset X of
# the format string belongs to the slot of X's row; this puts that slot into the procedure's
# header. Run as: cmake -DPROXY_FILE=<name>_p.c -P number_procedures.cmake
file(READ ${PROXY_FILE} text)
string(REGEX MATCHALL "_FormatStringOffsetTable\\[\\] =\n{\n[^}]*}" tables "${text}")
set(renumbered 0)
foreach(table IN LISTS tables)
  string(REGEX MATCHALL "\n[ ]+[^\n]+" rows "${table}")
  set(slot 3)
  foreach(row IN LISTS rows)
    if(row MATCHES "^\n[ ]+([0-9]+),")
      set(offset ${CMAKE_MATCH_1})
      math(EXPR hex "${slot}" OUTPUT_FORMAT HEXADECIMAL)
      set(header
        "(/\\* ${offset} \\(procedure [^)]*\\) \\*/\n[^\n]*\n[^\n]*\n[^\n]*\n[ ]*NdrFcShort\\()0x[0-9a-fA-F]+(\\),[ \t]*/\\* method )[0-9]+( \\*/)")
      if(NOT text MATCHES "${header}")
        message(FATAL_ERROR "no header for the procedure at offset ${offset} in ${PROXY_FILE}")
      endif()
      string(REGEX REPLACE "${header}" "\\1${hex}\\2${slot}\\3" text "${text}")
      math(EXPR renumbered "${renumbered} + 1")
    endif()
    math(EXPR slot "${slot} + 1")
  endforeach()
endforeach()
if(renumbered EQUAL 0)
  message(FATAL_ERROR "no procedures found in ${PROXY_FILE}")
endif()
file(WRITE ${PROXY_FILE} "${text}")
