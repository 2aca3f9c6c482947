// The driver shared library's own translation unit: its code comes from
// the whole-archived ODBC layer and the static libraries linked with it.
namespace Simba {
namespace ODBC {
extern const char* const kDriverLibraryTag;
const char* const kDriverLibraryTag = "odbc-driver";
}  // namespace ODBC
}  // namespace Simba
