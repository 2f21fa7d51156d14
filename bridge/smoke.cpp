/*
 * Checks that the JSON library round-trips and WINEPREFIX is set.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <httplib.h>
TEST(Smoke, Json){ EXPECT_EQ(nlohmann::json::parse("[1]").dump(), "[1]"); }
TEST(Smoke, Env){ EXPECT_NE(getenv("WINEPREFIX") , nullptr); }
