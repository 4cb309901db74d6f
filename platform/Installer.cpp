/*
 * Reads installer packages kept as JSON tables, looks up installed products in the registry and
 * starts the installer program registered there. Database::open loads the tables and the named
 * transforms apart from each other; applyTransform then merges one transform into the tables, so
 * column and property answer differently before and after it. Launching hands back a Process,
 * whose wait collects the child's exit code.
 */
#include "platform/Installer.h"

#include "platform/Registry.h"

#include <json/json.h>

#include <cerrno>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

using Row = std::map<std::string, std::string>;
using Tables = std::map<std::string, std::vector<Row>>;

// The column that identifies a row when a transform is applied: rows of "Property" are matched by
// their "Property" column, rows of "_Storages" by "Name".
std::string keyColumn(const std::string& table) {
    return table == "_Storages" ? "Name" : table;
}

// Reads an object of tables; false when any part is not shaped as a table.
bool readTables(const Json::Value& object, Tables& tables) {
    if (!object.isObject())
        return false;
    for (const auto& tableName : object.getMemberNames()) {
        // This member holds whole sets of tables instead of rows, so the array check below would
        // refuse the package; open reads it separately.
        if (tableName == "_Transforms")
            continue;
        const Json::Value& rows = object[tableName];
        if (!rows.isArray())
            return false;
        auto& table = tables[tableName];
        for (const auto& row : rows) {
            if (!row.isObject())
                return false;
            Row record;
            for (const auto& column : row.getMemberNames()) {
                // Cells must be JSON strings: a bare number or null makes the whole read fail.
                // Tables read so far stay in the output, which open discards.
                if (!row[column].isString())
                    return false;
                record[column] = row[column].asString();
            }
            table.push_back(std::move(record));
        }
    }
    return true;
}

}  // namespace

std::unique_ptr<Installer::Database> Installer::Database::open(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    Json::CharReaderBuilder builder;
    // A package nests tables of rows of cells, inside a transform at most.
    builder["stackLimit"] = 8;
    Json::Value root;
    std::string errors;
    // JsonCpp reports nesting beyond stackLimit by throwing, not by returning false, so both ways
    // of failing have to end in null.
    try {
        if (!Json::parseFromStream(builder, in, &root, &errors))
            return nullptr;
    } catch (const Json::Exception&) {
        return nullptr;
    }
    auto database = std::unique_ptr<Database>(new Database());
    if (!readTables(root, database->tables_))
        return nullptr;
    // Access by name needs an object, which readTables has just made sure of. A missing member
    // comes back as null and means a package without transforms.
    const Json::Value& transforms = root["_Transforms"];
    if (!transforms.isNull()) {
        if (!transforms.isObject())
            return nullptr;
        for (const auto& name : transforms.getMemberNames())
            if (!readTables(transforms[name], database->transforms_[name]))
                return nullptr;
    }
    return database;
}

// Rows without the cell are skipped, so the result can be shorter than the table, and the
// positions of two columns need not match.
std::vector<std::string> Installer::Database::column(const std::string& table, const std::string& columnName) const {
    std::vector<std::string> texts;
    auto found = tables_.find(table);
    if (found == tables_.end())
        return texts;
    for (const auto& row : found->second) {
        auto cell = row.find(columnName);
        if (cell != row.end())
            texts.push_back(cell->second);
    }
    return texts;
}

// The first row with both the name and a "Value" cell wins; an empty value is returned as such,
// distinct from nullopt.
std::optional<std::string> Installer::Database::property(const std::string& name) const {
    auto found = tables_.find("Property");
    if (found == tables_.end())
        return std::nullopt;
    for (const auto& row : found->second) {
        auto key = row.find("Property");
        auto value = row.find("Value");
        if (key != row.end() && key->second == name && value != row.end())
            return value->second;
    }
    return std::nullopt;
}

// The name needs a leading colon, which is not part of the stored key: ":1031" applies the
// transform "1031". The tables are changed in place, so a later transform overrides an earlier one
// where their keys meet.
bool Installer::Database::applyTransform(const std::string& name) {
    if (name.empty() || name[0] != ':')
        return false;
    auto transform = transforms_.find(name.substr(1));
    if (transform == transforms_.end())
        return false;
    for (const auto& [tableName, changes] : transform->second) {
        auto& table = tables_[tableName];
        const std::string column = keyColumn(tableName);
        for (const auto& row : changes) {
            auto key = row.find(column);
            bool replaced = false;
            if (key != row.end()) {
                for (auto& existing : table) {
                    auto existingKey = existing.find(column);
                    if (existingKey != existing.end() && existingKey->second == key->second) {
                        // The whole row is replaced, not merged: a column missing from the
                        // transform's row is gone afterwards.
                        existing = row;
                        replaced = true;
                        break;
                    }
                }
            }
            // Rows with a new key, or without the key column, are added at the end.
            if (!replaced)
                table.push_back(row);
        }
    }
    return true;
}

Installer::Process::~Process() {
    // WNOHANG collects a child that has already ended without making the destructor wait for one
    // that still runs.
    if (!waited_)
        ::waitpid(pid_, nullptr, WNOHANG);
}

// Blocks until the child ends. An exit with code 3 returns 3; a child ended by a signal, or a
// failed waitpid, returns -1.
int Installer::Process::wait() {
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid_, &status, 0);
    } while (result < 0 && errno == EINTR);
    // Keeps the destructor from waiting again for a process id that the system may have given to
    // another child.
    waited_ = true;
    if (result != pid_ || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

uint32_t Installer::productInfo(const std::string& productCode, const std::string& property, std::string& value) {
    if (productCode.empty())
        return ErrorUnknownProduct;
    const std::string key = std::string(ProductsKey) + "\\" + productCode;
    // The "ProductCode" value serves as proof that the product exists, which separates an unknown
    // product from a known one lacking the property. The output value is left alone on either
    // error.
    if (!Registry::readString(Hive::LocalMachine, key, "ProductCode"))
        return ErrorUnknownProduct;
    auto text = Registry::readString(Hive::LocalMachine, key, property);
    if (!text)
        return ErrorUnknownProperty;
    value = *text;
    return ErrorSuccess;
}

std::unique_ptr<Installer::Process> Installer::launch(const std::vector<std::string>& arguments) {
    auto program = Registry::readString(Hive::LocalMachine, ProgramKey, ProgramValue);
    if (!program || program->empty())
        return nullptr;
    std::vector<char*> argv;
    // The first entry is the program's own path by convention. posix_spawn takes non-const
    // pointers but does not change the texts, and the strings they point into outlive the call.
    argv.push_back(const_cast<char*>(program->c_str()));
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // No shell is involved, so arguments need no quoting, and the path is used as it stands,
    // without a PATH search.
    if (::posix_spawn(&pid, program->c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return nullptr;
    return std::make_unique<Process>(pid);
}

}  // namespace platform
