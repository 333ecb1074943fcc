"""Designs from Python against the command-line binary on the same input, and the parameter checks."""
import pytest

import vorne
from conftest import ORCHIDS, without_time


def run_cli(cli, folder, *options, l_min, d_max):
    """The report and details file of the binary on the orchid set."""
    run = cli(folder, "--details", "details.tsv", *options, ORCHIDS, l_min, d_max, "out.txt")
    assert run.returncode == 0, run.stderr
    return (folder / "out.txt").read_text(), (folder / "details.tsv").read_text()


# The same report (the time line aside) and details file for every thread count.
@pytest.mark.parametrize("l_min, d_max", [(20, 4), (15, 1)])
def test_depth_first_design_matches_the_command_line(cli, orchids, tmp_path, l_min, d_max):
    report, details = run_cli(cli, tmp_path, "-t", 2, l_min=l_min, d_max=d_max)
    for threads in (1, 3):
        result = vorne.design(orchids, l_min, d_max, threads=threads)
        assert result.outcome == "complete"
        assert without_time(result.report()) == without_time(report)
        assert result.details() == details
        assert result.lower_bound is None and not result.proven_optimal and result.restarts is None


def test_primers_and_assignment_are_the_report_and_details(orchids):
    result = vorne.design(orchids, 15, 1)
    lines = result.report().split("\n")
    assert lines[:-1] == [line for i, primer in enumerate(result.primers, 1)
                          for line in (f">primer{i:04d}", primer.letters, primer.breaks)]
    rows = [row.split("\t") for row in result.details().splitlines()[1:]]
    assert [int(row[3]) - 1 for row in rows] == result.assignment
    assert sorted(set(result.assignment)) == list(range(len(result.primers)))


@pytest.mark.parametrize("l_min, d_max, seed", [(20, 4, 1), (15, 1, 1), (20, 4, 7)])
def test_thorough_search_gives_a_bound_and_matches_the_command_line(cli, orchids, tmp_path, l_min, d_max, seed):
    report, details = run_cli(cli, tmp_path, "--search", "thorough", "--restarts", 3, "--seed", seed,
                              l_min=l_min, d_max=d_max)
    result = vorne.design(orchids, l_min, d_max, search="thorough", restarts=3, seed=seed, threads=2)
    depth_first = vorne.design(orchids, l_min, d_max)
    assert result.outcome == "complete"
    assert isinstance(result.lower_bound, int) and result.lower_bound >= 1
    assert result.lower_bound <= len(result.primers) <= len(depth_first.primers)
    assert result.depth_first_primers == len(depth_first.primers)
    assert result.proven_optimal == (len(result.primers) == result.lower_bound)
    assert result.restarts == 3 or (result.proven_optimal and result.restarts < 3)
    assert without_time(result.report()) == without_time(report)
    assert result.details() == details


@pytest.mark.parametrize(
    "options",
    [{}, dict(monovalent=100, divalent=2, dntp=0.8, oligo_concentration=500, per_primer="all", threads=3)],
    ids=["defaults", "other conditions, every window"],
)
def test_oligos_match_the_command_line(cli, orchids, tmp_path, options):
    arguments = []
    names = {"monovalent": "--monovalent", "divalent": "--divalent", "dntp": "--dntp",
             "oligo_concentration": "--oligo-concentration", "per_primer": "--oligos-per-primer"}
    for key, value in options.items():
        if key in names:
            arguments += [names[key], value]
    run = cli(tmp_path, "--oligos", "oligos.tsv", *arguments, ORCHIDS, 20, 4, "out.txt")
    assert run.returncode == 0, run.stderr
    assert vorne.design(orchids, 20, 4).oligos(**options) == (tmp_path / "oligos.tsv").read_text()


# The details file ranks windows by Tm range at the conditions given, as
# --details does at the options; the 16S set at 18 and 64 has primers where
# they change the best window.
@pytest.mark.parametrize(
    "options",
    [{}, dict(monovalent=5, divalent=0, threads=3), dict(monovalent=1000, divalent=100, dntp=0, oligo_concentration=50)],
    ids=["defaults", "low salt", "high salt"],
)
def test_details_match_the_command_line_at_the_conditions(cli, tmp_path, options):
    lactobacillus = ORCHIDS.parent / "16s_rrna_lactobacillus_117.fa"
    arguments = []
    names = {"monovalent": "--monovalent", "divalent": "--divalent", "dntp": "--dntp",
             "oligo_concentration": "--oligo-concentration"}
    for key, value in options.items():
        if key in names:
            arguments += [names[key], value]
    run = cli(tmp_path, "--details", "details.tsv", *arguments, lactobacillus, 18, 64, "out.txt")
    assert run.returncode == 0, run.stderr
    details = vorne.design(vorne.read_fasta(lactobacillus, 1), 18, 64).details(**options)
    assert details == (tmp_path / "details.tsv").read_text()
    assert details.split("\n")[0] == "sequence\tid\tlength\tprimer\twindow\tposition"


@pytest.mark.parametrize(
    "arguments, options, message",
    [
        ((0, 4), {}, "Negative or zero primer length"),
        ((0, 0), {}, "Negative or zero primer length"),
        ((20, 0), {}, "Negative or zero maximum degeneracy"),
        ((20, -1), {}, "Negative or zero maximum degeneracy"),
        ((800, 4), {}, "Some sequences are shorter than the requested primer length"),
        ((20, 4), dict(search="fast"), "search takes depth-first or thorough, not 'fast'"),
        ((20, 4), dict(threads=0), "threads takes a whole number from 1 to 1024, not 0"),
        ((20, 4), dict(threads=1025), "threads takes a whole number from 1 to 1024, not 1025"),
        ((20, 4), dict(max_time=0), "max_time takes a number of seconds above 0, up to 4000000, not 0.0"),
        ((20, 4), dict(max_time=5e6), "max_time takes a number of seconds above 0, up to 4000000, not 5000000.0"),
        ((20, 4), dict(search="thorough", seed=-1),
         "seed takes a whole number from 0 to 18446744073709551615, not -1"),
        ((20, 4), dict(search="thorough", seed=2**64),
         "seed takes a whole number from 0 to 18446744073709551615, not 18446744073709551616"),
        ((20, 4), dict(search="thorough", restarts=-1), "restarts takes a whole number from 0 to 1000000000, not -1"),
        ((20, 4), dict(restarts=3), "restarts needs search='thorough'"),
    ],
)
def test_bad_parameters(orchids, arguments, options, message):
    with pytest.raises(ValueError) as raised:
        vorne.design(orchids, *arguments, **options)
    assert str(raised.value) == message


@pytest.mark.parametrize(
    "options, message",
    [
        (dict(monovalent=-1), "monovalent takes a number from 0 up to 1000000, not -1.0"),
        (dict(dntp=2e6), "dntp takes a number from 0 up to 1000000, not 2000000.0"),
        (dict(oligo_concentration=0), "oligo_concentration takes a number above 0 up to 1000000, not 0.0"),
        (dict(per_primer=0), "per_primer takes a whole number from 1 to 1000000 or 'all', not 0"),
        (dict(per_primer="some"), "per_primer takes a whole number from 1 to 1000000 or 'all', not 'some'"),
        (dict(threads=0), "threads takes a whole number from 1 to 1024, not 0"),
    ],
)
def test_bad_oligo_parameters(orchids, options, message):
    result = vorne.design(orchids, 20, 4)
    with pytest.raises(ValueError) as raised:
        result.oligos(**options)
    assert str(raised.value) == message


# details() checks its conditions and threads as oligos() does.
@pytest.mark.parametrize(
    "options, message",
    [
        (dict(divalent=-0.5), "divalent takes a number from 0 up to 1000000, not -0.5"),
        (dict(oligo_concentration=0), "oligo_concentration takes a number above 0 up to 1000000, not 0.0"),
        (dict(threads=1025), "threads takes a whole number from 1 to 1024, not 1025"),
    ],
)
def test_bad_details_parameters(orchids, options, message):
    result = vorne.design(orchids, 20, 4)
    with pytest.raises(ValueError) as raised:
        result.details(**options)
    assert str(raised.value) == message


@pytest.mark.parametrize("sequences", [None, ">a\nacgt\n"], ids=["None", "text"])
def test_design_takes_sequences_only(sequences):
    with pytest.raises(TypeError):
        vorne.design(sequences, 20, 4)


# The pair files match the command line's at the same rules (the BED file's
# comment line names its maker, so it is left out).
@pytest.mark.parametrize(
    "rules, arguments",
    [({}, []),
     (dict(three_prime_plain=1, tm=(50, 65), max_dimer_dg=-4, pools=3, threads=2),
      ["--three-prime-plain", 1, "--tm", "50:65", "--max-dimer-dg", -4, "--pools", 3, "-t", 2])],
    ids=["defaults", "relaxed, pools"],
)
def test_pair_files_match_the_command_line(cli, tmp_path, rules, arguments):
    rnpb = ORCHIDS.parent / "rnpb_rnasep_rna_bacteria_340.fa"
    run = cli(tmp_path, "--pairs", "p.tsv", "--bed", "b.bed", "--reference", "r.fa", "--dimers", "d.tsv",
              *arguments, rnpb, 15, 1, "out.txt")
    assert run.returncode == 0, run.stderr
    files = vorne.design(vorne.read_fasta(rnpb, 1), 15, 1).pair_files(**rules)
    assert files["pairs"] == (tmp_path / "p.tsv").read_text()
    assert files["reference"] == (tmp_path / "r.fa").read_text()
    assert files["dimers"] == (tmp_path / "d.tsv").read_text()
    bed = files["bed"].splitlines()
    assert bed[0].startswith("# vorne ") and "(Python)" in bed[0]
    assert bed[1:] == (tmp_path / "b.bed").read_text().splitlines()[1:]
    assert len(bed) > 1


@pytest.mark.parametrize(
    "rules",
    [dict(amplicon=(500, 100)), dict(tm=(70, 60)), dict(gc=(30, 101)), dict(max_run=0), dict(pools=0),
     dict(max_dimer_dg=3.0), dict(three_prime_plain=65)],
)
def test_pair_rules_out_of_range_raise(orchids, rules):
    with pytest.raises(ValueError):
        vorne.design(orchids, 20, 4).pair_files(**rules)
