/*
 * Turns a refusal into the wording of a reply, with reason_text giving the fixed part and
 * message() adding the part that differs from one refusal to the next.
 */
#include "path_guard/guard_error.hpp"

#include <fmt/format.h>

namespace folio_harbor::path_guard {

std::string_view reason_text(Reason reason) {
    switch (reason) {
        case Reason::EmptyPath: return reasons::kEmptyPath;
        case Reason::ContainsNul: return reasons::kContainsNul;
        case Reason::NotAbsolute: return reasons::kNotAbsolute;
        case Reason::ParentReference: return reasons::kParentReference;
        // Empty because the wording depends on the extensions stored in the error; message()
        // handles this reason before it asks for a fixed text.
        case Reason::WrongExtension: return {};
        case Reason::ResolvedNotUtf8: return reasons::kResolvedNotUtf8;
        case Reason::WriteTargetDirectory: return reasons::kWriteTargetDirectory;
        case Reason::WriteTargetSymlink: return reasons::kWriteTargetSymlink;
        case Reason::WriteTargetNotRegular: return reasons::kWriteTargetNotRegular;
        case Reason::NotAccessible: return reasons::kNotAccessible;
        case Reason::NoParent: return reasons::kNoParent;
        case Reason::ParentNotAccessible: return reasons::kParentNotAccessible;
        case Reason::NoFileName: return reasons::kNoFileName;
        case Reason::NotAFile: return reasons::kNotAFile;
        case Reason::AssetNotAccessible: return reasons::kAssetNotAccessible;
        case Reason::AssetNotAFile: return reasons::kAssetNotAFile;
        case Reason::NotSupportedImage: return reasons::kNotSupportedImage;
        case Reason::OutputNotDirectory: return reasons::kOutputNotDirectory;
        case Reason::InputNotAccessible: return reasons::kInputNotAccessible;
        case Reason::InputNeitherFileNorDirectory: return reasons::kInputNeitherFileNorDirectory;
        case Reason::InputDirectoryNotAccessible: return reasons::kInputDirectoryNotAccessible;
        case Reason::InputNotDirectory: return reasons::kInputNotDirectory;
    }
    // Reached only by a value outside the enumerators. With no default label above, a compiler
    // that warns about unhandled enumerators can point out a new reason.
    return {};
}

std::string GuardError::message() const {
    // The format supplies only the first dot, so a stored "jpg / .jpeg" reads "expected a .jpg /
    // .jpeg file".
    if (reason_ == Reason::WrongExtension) return fmt::format("expected a .{} file", expected_);
    // No separator is added here: the texts meant to carry a system error already end in ": ".
    if (os_error_) return fmt::format("{}{}", reason_text(reason_), os_error_->message());
    return std::string(reason_text(reason_));
}

}  // namespace folio_harbor::path_guard
