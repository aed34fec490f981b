/*
 * Connects the sharing operations to the package code: a read loads the whole Shoot into a
 * ReadPackage, whose facts and build then answer from that copy without going back to the files.
 * The ids and digests are passed on to the functions of t1_package.
 */
#include "culling_session/t1_package_source.hpp"

#include <algorithm>

#include "culling_session/t1_package.hpp"

namespace folio_harbor::culling_session::t1_package {

namespace {

class ReadPackage final : public t1::ReadShoot {
public:
    explicit ReadPackage(Shoot shoot) : shoot_(std::move(shoot)) {}

    [[nodiscard]] t1::ShootFacts facts() const override {
        t1::ShootFacts facts;
        facts.opened_ms = shoot_.marks.opened_ms.value_or(0);
        facts.reviewed = shoot_.marks.reviewed.size();
        // first_ms takes the first line in log order, last_ms the greatest time: lines at 50, 20
        // and 90 give 50 and 90. An empty log leaves both at their defaults.
        for (const LogLine& line : shoot_.log) {
            if (!facts.first_ms) facts.first_ms = line.at_ms;
            facts.last_ms = std::max(facts.last_ms.value_or(line.at_ms), line.at_ms);
        }
        return facts;
    }
    [[nodiscard]] std::vector<std::string> build(std::string_view salt, bool full) const override {
        return t1_package::build(shoot_, salt, full);
    }

private:
    Shoot shoot_;
};

}  // namespace

std::unique_ptr<t1::ReadShoot> PackageSource::read(const std::filesystem::path& culling, const std::string& key) const {
    return std::make_unique<ReadPackage>(Shoot::read(culling, key));
}

std::string PackageSource::shoot_id(std::string_view salt, const std::string& key) const {
    return t1_package::shoot_id(salt, key);
}

std::string PackageSource::digest(const std::vector<std::string>& parts) const { return t1_package::digest(parts); }

const PackageSource& package_source() {
    static const PackageSource source;
    return source;
}

}  // namespace folio_harbor::culling_session::t1_package
