#include "DataEngine/Metadata/ULCatalogCommands.h"

namespace Simba { namespace RurevEduve {

std::string BuildCatalogCommand(CatalogCommand kind, const std::string& s,
                                const std::string& t, bool withPatterns)
{
    switch (kind) {
    case CatalogCommand::Schemas:
        return "show full schemas";
    case CatalogCommand::Tables: {
        std::string cmd = "show full tables ";
        if (!withPatterns) return cmd;
        if (!t.empty()) return cmd + (s.empty() ? "*" : s) + "." + t;
        if (!s.empty()) return cmd + " in " + s;
        return cmd;
    }
    case CatalogCommand::Columns: {
        std::string cmd = "show full columns ";
        if (!withPatterns) return cmd;
        if (!t.empty()) return cmd + (s.empty() ? "*" : s) + "." + t;
        if (!s.empty()) return cmd + "in " + s;
        return cmd;
    }
    case CatalogCommand::PrimaryKeys: {
        std::string cmd = "show primary keys ";
        if (!withPatterns) return cmd;
        if (!t.empty()) return cmd + (s.empty() ? "*." + t : s + "." + t);
        if (!s.empty()) return cmd + s + ".*";
        return cmd;
    }
    }
    return std::string();
}

bool IsSafeCatalogArgument(const std::string& arg)
{
    for (unsigned char c : arg) {
        if (c < 0x20 || c == 0x7f) return false;
        if (c == ' ' || c == '\'' || c == '"' || c == '`' || c == ';' || c == '\\') return false;
    }
    return true;
}

}} // namespace Simba::RurevEduve
