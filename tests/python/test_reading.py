"""Reading sequences from Python: what is read, and every refusal with the program's message."""
import pytest

import vorne
from conftest import ORCHIDS

THREE = ">id1 first sequence\nacgtacgtacgtacgtacgt\n>  id2\nttttttttggggggggcccc\n>id3\tthird\nACGTACGTACGTACGTACGA\n"


def test_file_and_text_read_alike(tmp_path):
    path = tmp_path / "three.fa"
    path.write_text(THREE)
    for sequences in (vorne.read_fasta(path), vorne.read_fasta(str(path), 20), vorne.read_fasta_text(THREE, 20),
                      vorne.read_fasta_text(THREE.encode())):
        assert len(sequences) == 3
        assert sequences.names == ["id1", "id2", "id3"]
        assert sequences.lengths == [20, 20, 20]


def test_real_set():
    sequences = vorne.read_fasta(ORCHIDS, 20)
    assert len(sequences) == 94
    assert sequences.names[0] == "gi|2765658|emb|Z78533.1|CIZ78533"


def test_header_bytes_that_are_no_utf8_come_back_whole():
    sequences = vorne.read_fasta_text(b">caf\xe9 x\nacgt\n")
    assert sequences.names[0].encode("utf-8", "surrogateescape") == b"caf\xe9"


@pytest.mark.parametrize(
    "text, l_min, error, message",
    [
        (">a\nacgt\n", 5, ValueError, "Some sequences are shorter than the requested primer length"),
        (">a\nacgt\n", 0, ValueError, "Negative or zero primer length"),
        (">a\nacgt\n", -3, ValueError, "Negative or zero primer length"),
        ("acgt\n", 1, ValueError, "No sequences found in the input file"),
        ("", 1, ValueError, "No sequences found in the input file"),
        (">a\nacgu\n", 1, ValueError, "Unrecognied character in input string: 'u'"),
        (">a\nac-gt\n", 1, ValueError, "Unrecognied character in input string: '-'"),
        (">a\n" + "a" * 2001 + "\n", 1, ValueError, "Some sequences are longer than maximum allowed length (2000)"),
        (">\na\n" * 10001, 1, ValueError, "Number of sequences is larger than maximum allowed number (10000)"),
    ],
    ids=["too short", "l_min 0", "l_min negative", "no header", "empty", "letter u", "gap", "too long",
         "too many"],
)
def test_refusals(tmp_path, text, l_min, error, message):
    with pytest.raises(error) as raised:
        vorne.read_fasta_text(text, l_min)
    assert str(raised.value) == message
    path = tmp_path / "in.fa"
    path.write_text(text)
    with pytest.raises(error) as raised:
        vorne.read_fasta(path, l_min)
    assert str(raised.value) == message


@pytest.mark.parametrize("name", ["missing.fa", "."], ids=["missing file", "folder"])
def test_unreadable_input(tmp_path, name):
    with pytest.raises(FileNotFoundError) as raised:
        vorne.read_fasta(tmp_path / name)
    assert str(raised.value) == "Cannot find the specified input file"
