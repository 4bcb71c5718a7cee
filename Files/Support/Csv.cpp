// Comma-separated text into a grid. The whole text is copied into one block,
// split into lines in place, and every line is parsed through one work buffer
// as long as the line.
#include "Files/Support/Csv.h"

#include "Files/IO/LoadSave.h"
#include "Files/Support/DsGrid.h"
#include "Files/Support/DsTables.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{

constexpr char kCsvSeparator = ',';
constexpr char kCsvQuote = '"';

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// Receives the fields of a line in order; `column` counts from 0.
struct CsvFieldSink
{
    CDS_Grid* grid;
    int32_t row;
    int32_t fields;
};

void StoreField(CsvFieldSink* sink, const char* text)
{
    if (sink->grid != nullptr && sink->grid->Contains(sink->fields, sink->row))
        sink->grid->SetCellText(sink->fields, sink->row, text);
    ++sink->fields;
}

// Walks one line with the quoted / after-separator / pending-quote flags.
// `work` holds at least strlen(line) + 1 bytes.
void ParseLine(const char* line, char* work, CsvFieldSink* sink)
{
    bool quoted = false;
    bool afterSeparator = false;
    bool pendingQuote = false;
    int32_t length = 0;
    for (int32_t i = 0; line[i] != '\0'; ++i)
    {
        const char c = line[i];
        if (c == kCsvSeparator)
        {
            if (quoted)
            {
                work[length++] = c;
                continue;
            }
            work[length] = '\0';
            StoreField(sink, work);
            length = 0;
            afterSeparator = true;
            continue;
        }
        if (c != kCsvQuote)
        {
            work[length++] = c;
            afterSeparator = false;
            continue;
        }
        const char next = line[i + 1];
        if (quoted && (next == kCsvSeparator || next == '\0'))
        {
            quoted = false;
            afterSeparator = false;
        }
        else if (!quoted && afterSeparator)
        {
            quoted = true;
            afterSeparator = false;
        }
        else if (i == 0)
        {
            quoted = true;
        }
        else if (!pendingQuote)
        {
            pendingQuote = true;
            afterSeparator = false;
        }
        else
        {
            work[length++] = kCsvQuote;
            pendingQuote = false;
        }
    }
    work[length] = '\0';
    StoreField(sink, work);
}

// Replaces every run of line breaks by terminators; fills `lines` (when
// given) with the starts of the non-empty lines and returns their number.
int32_t SplitLines(char* text, char** lines)
{
    int32_t count = 0;
    char* p = text;
    while (*p != '\0')
    {
        while (IsLineBreak(*p))
            *p++ = '\0';
        if (*p == '\0')
            break;
        if (lines != nullptr)
            lines[count] = p;
        ++count;
        while (*p != '\0' && !IsLineBreak(*p))
            ++p;
    }
    return count;
}

// Reads the file from the save area, else the bundle area; null when neither
// holds it.
char* ReadCsvFile(const char* fileName, int* length)
{
    if (LoadSave_SaveFileExists(fileName))
        return LoadSave_ReadSaveFile(fileName, length);
    if (LoadSave_BundleFileExists(fileName))
        return LoadSave_ReadBundleFile(fileName, length);
    return nullptr;
}

} // namespace

int32_t CSV_CountColumns(const char* line)
{
    const size_t length = strlen(line);
    char* work = static_cast<char*>(ZK_ALLOC(length + 1));
    CsvFieldSink sink = {nullptr, 0, 0};
    ParseLine(line, work, &sink);
    ZK_FREE(work);
    return sink.fields;
}

int32_t CSV_FillGrid(char** lines, int32_t lineCount, int32_t handle)
{
    int32_t count = 0;
    CDS_Grid** table = DsGrid_GetTable(&count);
    if (handle < 0 || handle >= count || table[handle] == nullptr)
        return 0;
    CDS_Grid* grid = table[handle];
    for (int32_t row = 0; row < lineCount; ++row)
    {
        char* work = static_cast<char*>(ZK_ALLOC(strlen(lines[row]) + 1));
        CsvFieldSink sink = {grid, row, 0};
        ParseLine(lines[row], work, &sink);
        ZK_FREE(work);
    }
    return 1;
}

int32_t CSV_LoadGridFromText(const char* text, int64_t length)
{
    if (text == nullptr || length <= 0 || text[0] == '\0')
        return kCsvNoGrid;
    const void* zero = memchr(text, '\0', static_cast<size_t>(length));
    const size_t used =
        zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text) : static_cast<size_t>(length);
    char* copy = static_cast<char*>(ZK_ALLOC(used + 1));
    memcpy(copy, text, used);
    copy[used] = '\0';

    int32_t result = kCsvNoGrid;
    const int32_t lineCount = SplitLines(copy, nullptr);
    if (lineCount > 0)
    {
        char** lines = static_cast<char**>(ZK_ALLOC(sizeof(char*) * static_cast<size_t>(lineCount)));
        // The text is already split; walking it again only collects the starts.
        int32_t found = 0;
        for (char* p = copy; found < lineCount; ++p)
            if (*p != '\0' && (p == copy || p[-1] == '\0'))
                lines[found++] = p;
        const int32_t handle = DsGrid_Create(CSV_CountColumns(lines[0]), lineCount);
        if (CSV_FillGrid(lines, lineCount, handle) != 0)
            result = handle;
        else
            delete static_cast<CDS_Grid*>(DsTable_Take(kDsKindGrid, handle));
        ZK_FREE(lines);
    }
    ZK_FREE(copy);
    return result;
}

int32_t CSV_LoadGrid(const char* fileName)
{
    int length = 0;
    char* text = ReadCsvFile(fileName, &length);
    if (text == nullptr)
        return kCsvNoGrid;
    const int32_t handle = CSV_LoadGridFromText(text, length);
    ZK_FREE(text);
    return handle;
}
