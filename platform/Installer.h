#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// What the program used of the system's installer service, on Linux.
//
// A package is a JSON file: an object of tables, each an array of rows (objects
// of column name to text), plus "_Transforms", an object of embedded transform
// name to an object of tables. The names of the embedded transforms are the
// rows of the table "_Storages" (column "Name"). Applying a transform puts its
// rows into the package's tables, a row replacing the row whose key holds the
// same text (the key is the column named after the table, "Name" for
// "_Storages").
//
// Installed products are records in the registry stand-in: one key
// "SOFTWARE\Classes\Installer\Products\<product code>" of LocalMachine per
// product, with its product information as string values; the record exists
// when it holds the string "ProductCode".
//
// The installer program is the string "Program" under "SOFTWARE\Installer" of
// LocalMachine; it is started with an argument vector, never through a shell.
class Installer {
public:
    static constexpr uint32_t ErrorSuccess = 0;
    static constexpr uint32_t ErrorMoreData = 234;
    static constexpr uint32_t ErrorUnknownProduct = 1605;
    static constexpr uint32_t ErrorUnknownProperty = 1608;

    static constexpr const char* ProductsKey = "SOFTWARE\\Classes\\Installer\\Products";
    static constexpr const char* ProgramKey = "SOFTWARE\\Installer";
    static constexpr const char* ProgramValue = "Program";

    // An open package, read-only.
    class Database {
    public:
        // Null when the file cannot be read or is not a package.
        static std::unique_ptr<Database> open(const std::string& path);

        // The texts of one column of a table, in row order; rows without the
        // column are left out. Empty for an unknown table.
        std::vector<std::string> column(const std::string& table, const std::string& columnName) const;
        // The "Value" of the "Property" table's row whose "Property" is the name.
        std::optional<std::string> property(const std::string& name) const;
        // Applies an embedded transform, named as ":<name>"; false when there
        // is no such transform.
        bool applyTransform(const std::string& name);

    private:
        using Row = std::map<std::string, std::string>;
        using Tables = std::map<std::string, std::vector<Row>>;

        Tables tables_;
        std::map<std::string, Tables> transforms_;
    };

    // A started installer process; waits for nothing on its own.
    class Process {
    public:
        explicit Process(pid_t pid) : pid_(pid) {}
        Process(const Process&) = delete;
        Process& operator=(const Process&) = delete;
        // Reaps the process when it already ended and nobody waited.
        ~Process();

        // Blocks until the process ends; its exit code, -1 when it did not exit.
        int wait();

    private:
        pid_t pid_;
        bool waited_ = false;
    };

    // The product's information value: ErrorSuccess with the text, or
    // ErrorUnknownProduct when no record of the product exists, or
    // ErrorUnknownProperty when the record lacks the property.
    static uint32_t productInfo(const std::string& productCode, const std::string& property, std::string& value);

    // Starts the configured installer program with these arguments (argv[1..]);
    // null when none is configured or it cannot be started.
    static std::unique_ptr<Process> launch(const std::vector<std::string>& arguments);
};

}  // namespace platform
