// Union-find over the numbers 0..n-1: which of them one set of joins ties
// together. Path halving keeps each lookup close to constant time.
#pragma once

#include <cstddef>
#include <numeric>
#include <vector>

namespace util {

struct UnionFind {
    std::vector<std::size_t> up;
    explicit UnionFind(std::size_t n) : up(n) { std::iota(up.begin(), up.end(), std::size_t{0}); }
    std::size_t root(std::size_t a) {
        while (up[a] != a) a = up[a] = up[up[a]];
        return a;
    }
    void join(std::size_t a, std::size_t b) { up[root(a)] = root(b); }
};

}  // namespace util
