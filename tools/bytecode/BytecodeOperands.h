// Operand parsing of the assembler: numbers, strings, instance codes and
// variable references. Each parser returns false with a reason in `*error`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool BytecodeOperand_Int(const std::string& token, int64_t low, int64_t high, int64_t* out, std::string* error);
bool BytecodeOperand_Double(const std::string& token, double* out, std::string* error);
bool BytecodeOperand_Bool(const std::string& token, uint32_t* out, std::string* error);
// A token in double quotes, with \" \\ \n \t escapes, unquoted.
bool BytecodeOperand_String(const std::string& token, std::string* out, std::string* error);
// A scope name or number as an instance code.
bool BytecodeOperand_Scope(const std::string& token, int32_t* out, std::string* error);
// A comparison kind of "set": lt le eq ne ge gt, or a number from 0 to 15.
bool BytecodeOperand_CompareKind(const std::string& token, uint32_t* out, std::string* error);

// A parsed variable reference: the VMVarRef bits without the id, the 16-bit
// field, and the name (or the literal id when `literal`).
struct BytecodeVarRef
{
    uint32_t bits;
    int32_t field;
    std::string name;
    bool literal;
    int32_t id;
};
bool BytecodeOperand_VarRef(const std::string& token, BytecodeVarRef* out, std::string* error);

// Splits a line into tokens: whitespace separates, a double-quoted text is
// one token, ';' outside quotes ends the line.
bool Bytecode_Tokenize(const std::string& line, std::vector<std::string>* tokens, std::string* error);
