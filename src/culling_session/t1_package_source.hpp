#pragma once

// The culling session's side of culling-data sharing: reads shoots and builds their packages
// for the sharing operations, which sit below the commands.

#include "t1/run.hpp"

namespace folio_harbor::culling_session::t1_package {

class PackageSource final : public t1::ShootSource {
public:
    [[nodiscard]] std::unique_ptr<t1::ReadShoot> read(const std::filesystem::path& culling,
                                                      const std::string& key) const override;
    [[nodiscard]] std::string shoot_id(std::string_view salt, const std::string& key) const override;
    [[nodiscard]] std::string digest(const std::vector<std::string>& parts) const override;
};

[[nodiscard]] const PackageSource& package_source();

}  // namespace folio_harbor::culling_session::t1_package
