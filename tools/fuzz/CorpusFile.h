// Writing one seed of a fuzz corpus: the whole byte string into a new file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// False when the file cannot be made or not every byte reached it.
inline bool FuzzCorpus_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}
