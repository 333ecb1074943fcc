#!/usr/bin/env python3
"""The least number of primers at d_max 1, by integer programming.

At d_max 1 a primer window admits one base a position, so every sequence of a
primer holds the window's l_min letters exactly, at consecutive positions: a
primer set is a cover of the sequences by l_min-mers, and the least such cover
is a lower bound on the primers of any set built by the program's rules
(equal to the optimum whenever the placements can realise the cover). This
script writes that set cover as an integer program and solves it with CBC
(Debian package coinor-cbc), to check how far a thorough search result is from
optimal. Not part of the program or its tests.

    bench/exact_cover_bound.py FASTA L_MIN
"""
import os
import re
import subprocess
import sys
import tempfile


def read_fasta(path):
    sequences, current = [], None
    with open(path) as handle:
        for line in handle:
            if line.startswith(">"):
                if current is not None:
                    sequences.append("".join(current))
                current = []
            elif current is not None:
                current.append(re.sub(r"\s", "", line).lower())
    if current is not None:
        sequences.append("".join(current))
    return sequences


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1].strip())
    sequences = read_fasta(sys.argv[1])
    length = int(sys.argv[2])
    holders = {}
    for index, sequence in enumerate(sequences):
        for start in range(len(sequence) - length + 1):
            word = sequence[start:start + length]
            if set(word) <= set("acgt"):
                holders.setdefault(word, set()).add(index)
    # A sequence without any plain l_min-mer can only be a primer on its own.
    alone = [i for i in range(len(sequences)) if not any(i in h for h in holders.values())]
    # One column per distinct set of sequences, without sets inside larger ones.
    columns = sorted({frozenset(h) for h in holders.values()}, key=len, reverse=True)
    kept = []
    for column in columns:
        if not any(column <= larger for larger in kept):
            kept.append(column)
    with tempfile.TemporaryDirectory() as scratch:
        program = os.path.join(scratch, "cover.lp")
        with open(program, "w") as out:
            out.write("Minimize\n obj: " + " + ".join(f"x{j}" for j in range(len(kept))) + "\nSubject To\n")
            for i in range(len(sequences)):
                terms = [f"x{j}" for j, column in enumerate(kept) if i in column]
                if terms:
                    out.write(f" c{i}: " + " + ".join(terms) + " >= 1\n")
            out.write("Binary\n" + "\n".join(f" x{j}" for j in range(len(kept))) + "\nEnd\n")
        result = subprocess.run(["cbc", program, "solve"], capture_output=True, text=True, check=True).stdout
    optimal = "Optimal solution found" in result
    value = re.search(r"Objective value:\s+([0-9.]+)", result)
    if not value:
        sys.exit("cbc gave no objective:\n" + result)
    cover = round(float(value.group(1))) + len(alone)
    print(f"{len(sequences)} sequences, l_min {length}, d_max 1: least cover {cover} primers"
          f" ({'optimal' if optimal else 'not proven optimal by cbc'}; {len(kept)} columns, {len(alone)} alone)")


if __name__ == "__main__":
    main()
