#!/usr/bin/env python3
"""Writes a FASTA of related sequences in families: random ancestors, each
copy of one with a fixed share of its positions changed to another letter.
Families are drawn at random for every record, so copies of one family are
spread over the file. The seed fixes the output.

    bench/family_set.py COUNT LENGTH FAMILIES MUTATION [SEED] > out.fa

e.g. bench/family_set.py 2000 1500 40 0.05 > families_2000x1500.fa
"""
import random
import sys


def main() -> int:
    if len(sys.argv) not in (5, 6):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    count, length, families = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    mutation = float(sys.argv[4])
    rng = random.Random(int(sys.argv[5]) if len(sys.argv) == 6 else 1)
    ancestors = ["".join(rng.choice("acgt") for _ in range(length)) for _ in range(families)]
    changed = round(mutation * length)
    out = []
    for n in range(count):
        family = rng.randrange(families)
        letters = list(ancestors[family])
        for position in rng.sample(range(length), changed):
            letters[position] = rng.choice([b for b in "acgt" if b != letters[position]])
        out.append(f">f{family}_{n}\n{''.join(letters)}\n")
    sys.stdout.write("".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
