/*
 * Parses the text into a local RapidJSON document, freed on return, so a caller's timing covers
 * both.
 */
#include "album/rapidjson_anchor.hpp"

#include <cstdlib>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

void parse_with_rapidjson(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError()) std::abort();
    benchmark::DoNotOptimize(document);
}
