# Turns the built-in controller-mapping database (a text file in the tree)
# into a source file that returns it, so the runner carries it compiled in.
#   cmake -DINPUT=<GamepadDatabase.txt> -DOUTPUT=<source.cpp> -P EmbedGamepadDatabase.cmake
file(READ "${INPUT}" ZK_DATABASE_TEXT)
set(ZK_DELIMITER "zkdb")
string(FIND "${ZK_DATABASE_TEXT}" ")${ZK_DELIMITER}\"" ZK_CLASH)
if(NOT ZK_CLASH EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw-string delimiter )${ZK_DELIMITER}\"")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from Files/IO/GamepadDatabase.txt by cmake/EmbedGamepadDatabase.cmake; do not edit.\n"
  "#include \"Files/IO/GamepadMapping.h\"\n\n"
  "const char* GamepadMappings_BuiltinDatabase()\n{\n"
  "    return R\"${ZK_DELIMITER}(${ZK_DATABASE_TEXT})${ZK_DELIMITER}\";\n}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
